// `MessageChangeLog`: what the store wrote to chat messages and their events,
// in write order, so that a view showing a chat can bring just the rows that
// changed up to date instead of building them all again.
//
// Readers keep a cursor (`cursor()` when they last read the store) and ask
// `since` what was written after it. The log keeps the last `kKept` writes;
// a cursor older than that, or one from before `reset`, gets an incomplete
// answer, and the reader builds what it shows again.
//
// Thread safety: not thread-safe; it lives with its store on one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/store/uuid.h"
#include "app/store/value.h"

namespace kandro::store {

// What changed in one chat since a cursor.
struct MessageChanges {
  // The cursor to ask with next time.
  std::uint64_t cursor = 0;
  // False when the log cannot tell (older writes were dropped, or the store
  // was replaced): everything may have changed.
  bool complete = true;
  // Row ids of the chat's messages, each in one set: written new (and still
  // there), changed, deleted.
  std::set<Uuid> inserted;
  std::set<Uuid> updated;
  std::set<Uuid> removed;
  // The latest stored time of each message in `inserted` and `updated`.
  std::map<Uuid, Date> timestamps;
  // The wire ids that events of the chat's peer written since name (their
  // targets); receipts aside.
  std::set<std::string> eventTargets;
  // A receipt of the chat was written: delivery marks may move for many rows.
  bool receipts = false;
  // A row that names many chats' messages changed (a contact, a post
  // attachment): any row may read differently.
  bool shared = false;

  bool empty() const {
    return inserted.empty() && updated.empty() && removed.empty() && eventTargets.empty() &&
           !receipts && !shared;
  }
};

class MessageChangeLog {
 public:
  static constexpr std::size_t kKept = 4096;

  enum class Write { insert, update, remove };

  std::uint64_t cursor() const { return next_; }

  void noteMessage(const Uuid& chatId, const Uuid& rowId, Date timestamp, Write how);
  // An event of the chat with `peerId` that targets the message `targetId`.
  void noteEvent(const std::string& peerId, const std::string& kind, const std::string& targetId);
  void noteShared();
  // Forgets everything: every earlier cursor gets an incomplete answer.
  void reset();

  // The changes of the chat `chatId` (whose events name `peerId`) written
  // at or after `cursor`.
  MessageChanges since(std::uint64_t cursor, const Uuid& chatId, const std::string& peerId) const;

 private:
  enum class What { message, event, shared };
  struct Entry {
    What what = What::message;
    Write how = Write::insert;
    Uuid chatId;
    Uuid rowId;
    Date timestamp{};
    std::string peerId;
    std::string targetId;
    bool receipt = false;
  };
  void push(Entry entry);

  std::deque<Entry> entries_;
  // The cursor of `entries_.front()`; cursors before it are not answered.
  std::uint64_t first_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace kandro::store
