// `StoredEvents`: the store's message events (receipts, edits, plays,
// hidden marks, deletion tombstones) and what they tell of a message.
//
// A part of `StorageService`, reached as `storage.events()`; it reads and
// saves through the service's context.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/predicate.h"
#include "app/store/stored_pointers.h"

namespace kandro::store {

class StoredEvents {
 public:
  explicit StoredEvents(StorageService& store) : store_(store) {}
  StoredEvents(const StoredEvents&) = delete;
  StoredEvents& operator=(const StoredEvents&) = delete;

  bool insertEventIfNew(const EventPtr& event);
  std::vector<EventPtr> receiptEvents(const std::string& peerId, const std::string& senderId,
                                      const std::optional<std::string>& status);
  std::vector<EventPtr> events(const TargetMessageId& targetMessageId);
  std::vector<EventPtr> events(const std::string& peerId);
  std::vector<EventPtr> events(const std::string& peerId, const std::vector<std::string>& kinds);
  std::set<std::string> playedMessageIds(const std::string& peerId, const std::string& senderId);
  std::set<std::string> hiddenMessageIds(const std::string& peerId);

  // The same queries narrowed to the messages of one page (their wire ids,
  // file ids included where a caller names messages by them), so that a page
  // costs what it holds, not what the chat holds. Results are those of the
  // whole-chat queries above restricted to `targets`.
  std::vector<EventPtr> events(const std::string& peerId, const std::vector<std::string>& kinds,
                               const std::set<std::string>& targets);
  std::set<std::string> playedMessageIds(const std::string& peerId, const std::string& senderId,
                                         const std::set<std::string>& targets);
  std::set<std::string> hiddenMessageIds(const std::string& peerId,
                                         const std::set<std::string>& targets);
  // The latest target time among the receipts that `senderId` sent in the
  // chat of `peerId`: `read` counts "read" receipts, `delivered` every
  // receipt but "played" ones (a read message was delivered too). Receipts
  // whose target is not stored yet carry no time and do not count.
  enum class ReceiptReach { delivered, read };
  std::optional<Date> receiptReach(const std::string& peerId, const std::string& senderId,
                                   ReceiptReach reach);

  // Receipts, stored edits and deletion tombstones.
  bool recordReceipt(const EventPtr& receipt);
  void pruneReceipts(const EventPtr& receipt, Date targetTimestamp);
  bool applyStoredEvents(KandroChatMessage& message, const std::string& selfId);
  void applyStoredReceipts(const KandroChatMessage& message);
  bool deletionInfo(const std::string& messageId, const std::string& authorId);
  static bool deletionCounts(const std::string& deleterId, const std::optional<std::string>& role,
                             const std::string& authorId);

 private:
  std::vector<EventPtr> fetchEvents(const Predicate<MessageEvent>& predicate);

  StorageService& store_;
};

}  // namespace kandro::store
