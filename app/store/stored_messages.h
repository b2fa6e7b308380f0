// `StoredMessages`: the store's message rows: look-ups, paging, insertion
// and deletion.
//
// A part of `StorageService`, reached as `storage.messages()`; it reads and
// saves through the service's context. `fetchMessages` and
// `fetchMessagePage` pass the store's error on: their callers must tell an
// unreadable history from an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/stored_pointers.h"

namespace kandro::store {

class StoredMessages {
 public:
  explicit StoredMessages(StorageService& store) : store_(store) {}
  StoredMessages(const StoredMessages&) = delete;
  StoredMessages& operator=(const StoredMessages&) = delete;

  MessagePtr message(const std::string& messageId);
  std::vector<MessagePtr> messages(const Uuid& chatId, std::optional<Date> before,
                                   std::int64_t limit);
  // `messages` with the store's error passed on: a chat whose history cannot
  // be read is not an empty chat.
  Result<std::vector<MessagePtr>> fetchMessages(const Uuid& chatId, std::optional<Date> before,
                                                std::int64_t limit);
  // The page of up to `limit` messages that follows `after` in the order of
  // `fetchMessages` (newest first, equal times newest row first); no `after`:
  // the newest page. A long history read page by page this way holds one
  // page at a time and skips no row that shares its time with a page's end.
  // `after` must be a stored message of the chat.
  Result<std::vector<MessagePtr>> fetchMessagePage(const Uuid& chatId,
                                                   const KandroChatMessage* after,
                                                   std::int64_t limit);
  // The chat's message with row id `id` stored at `timestamp` (a row's
  // date), or null. Found through the chat's time index: the row id has
  // none of its own.
  MessagePtr message(const Uuid& chatId, const Uuid& id, Date timestamp);
  // How many messages the chat stores, counting at most `atMost`; reads at
  // most one row.
  std::int64_t messageCount(const Uuid& chatId, std::int64_t atMost);
  MessagePtr message(const Uuid& chatId, const std::string& wireId);
  std::vector<MessagePtr> messages(const std::set<Uuid>& ids);
  MessagePtr latestIncomingMessage(const Uuid& chatId);

  Status insertMessage(const MessagePtr& message, Chat& chat, bool save);
  bool deleteMessage(const Uuid& chatId, const std::string& wireId);
  // Deletes the message with its file, attachments and events, and leaves a
  // "delete" tombstone for its wire id.
  void deleteMessage(const MessagePtr& message, const std::string& peerId,
                     const std::string& deleterId, const std::optional<std::string>& role,
                     const std::string& eventId);
  void removeMessage(const Uuid& chatId, const std::string& wireId);
  Status deleteMessages(const Uuid& chatId, Date upTo);
  Status deleteMessages(const Uuid& chatId);

 private:
  Status deleteChatMessages(const Uuid& chatId, std::optional<Date> upTo);

  StorageService& store_;
};

}  // namespace kandro::store
