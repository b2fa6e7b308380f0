// `StoredChats`: the store's chats, contacts and call history.
//
// A part of `StorageService`, reached as `storage.chats()`; it reads and
// saves through the service's context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/store/stored_pointers.h"

namespace kandro::store {

class StoredChats {
 public:
  explicit StoredChats(StorageService& store) : store_(store) {}
  StoredChats(const StoredChats&) = delete;
  StoredChats& operator=(const StoredChats&) = delete;

  ChatPtr chat(const std::string& peerId);
  ChatPtr chat(const Uuid& id);
  std::vector<ChatPtr> allChats();
  ChatPtr ensureChat(const std::string& peerId);
  ChatPtr ensureRoomChat(const std::string& roomId, std::optional<ChatKind> kind);
  std::string displayTitle(const Chat& chat);
  ContactPtr contact(const std::string& kandroId);
  ContactPtr contact(const Uuid& id);
  std::vector<ContactPtr> allContacts();
  Status deleteContact(const ContactPtr& contact);
  void markAllCallsSeen();

 private:
  StorageService& store_;
};

}  // namespace kandro::store
