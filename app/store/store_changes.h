// `StoreChanges`: the store's announcement of what a write transaction
// changed in its chats, for the views that show them.
//
// The store tells it of every row it writes (`note…`); when a transaction
// ends (`endTransaction`: its commit, or a save that failed) the rows written
// since the last end are announced once to every listener as one
// `StoreChange`: which chats, which of their messages, what kind of write.
// Every write is announced, whoever makes it; a transaction that wrote
// nothing a chat shows announces nothing. A row is written when a save or a
// fetch writes the context's pending changes, so a burst of changes saved
// together is one announcement.
//
// Thread safety: not thread-safe; it lives with its store on one thread, and
// listeners run there, inside the save that ended the transaction. A
// listener may write and save again: what that wrote is announced once every
// listener has heard the change being told (the transactions that end while
// one change is told are announced together).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/store/uuid.h"

namespace kandro::store {

// What one transaction wrote to one chat.
struct ChatWrites {
  // Row ids of the chat's messages written new, changed, deleted.
  std::set<Uuid> inserted;
  std::set<Uuid> updated;
  std::set<Uuid> removed;
  // An event of the chat (a reaction, a receipt, a tombstone) was written.
  bool events = false;
  // An attachment of one of the chat's posts was written.
  bool attachments = false;
  // The chat's own row (title, unread count, history cursors) was written.
  bool chat = false;

  bool empty() const {
    return inserted.empty() && updated.empty() && removed.empty() && !events && !attachments &&
           !chat;
  }
};

// What one transaction wrote, by chat.
struct StoreChange {
  std::map<Uuid, ChatWrites> chats;
  // A row that names many chats' messages was written (a contact, a post
  // attachment).
  bool shared = false;
  // A contact was written (added, changed or deleted): the screens that
  // show contacts, or names taken from them, read them again.
  bool contacts = false;

  bool empty() const { return chats.empty() && !shared; }
};

class StoreChanges {
 public:
  using Listener = std::function<void(const StoreChange&)>;
  // Finds the chat whose events name `peerId`.
  using ChatOfPeer = std::function<std::optional<Uuid>(const std::string& peerId)>;

  // Returns a token for `stopListening`.
  std::uint64_t listen(Listener listener);
  void stopListening(std::uint64_t token);

  enum class Write { insert, update, remove };
  void noteMessage(const Uuid& chatId, const Uuid& rowId, Write how);
  void noteEvent(const std::string& peerId);
  // An attachment of a post in the room `roomId` (a row shared too).
  void noteAttachment(const std::string& roomId);
  void noteChat(const Uuid& chatId);
  // A contact (a row shared too).
  void noteContact();

  // Tells whether this object still exists, for holds that may outlive it.
  std::weak_ptr<void> life() const { return life_; }

  // Ends the transaction: announces what was written since the last end.
  // `chatOfPeer` names the chats of written events and attachments.
  void endTransaction(const ChatOfPeer& chatOfPeer);

 private:
  void announce(const StoreChange& change);

  StoreChange pending_;
  std::set<std::string> eventPeers_;
  std::set<std::string> attachmentRooms_;
  // Whether a change is being told, and what the transactions that ended
  // meanwhile wrote.
  bool telling_ = false;
  StoreChange toldNext_;
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
  std::uint64_t nextToken_ = 1;
  std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

// One listener's hold on a store's announcements: it stops listening when it
// listens to another store, is reset or is destroyed, and does nothing once
// the store is gone.
class StoreSubscription {
 public:
  StoreSubscription() = default;
  ~StoreSubscription() { reset(); }
  StoreSubscription(const StoreSubscription&) = delete;
  StoreSubscription& operator=(const StoreSubscription&) = delete;

  void listen(StoreChanges& changes, StoreChanges::Listener listener);
  void reset();

 private:
  StoreChanges* changes_ = nullptr;
  std::weak_ptr<void> life_;
  std::uint64_t token_ = 0;
};

}  // namespace kandro::store
