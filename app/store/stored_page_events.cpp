// StoredEvents: the event queries of one page of messages, and how far a
// sender's receipts reach. These run by index (the target's wire id, or the
// receipt-reach index), so their cost follows the page, not the chat.
#include <map>

#include "app/store/storage_service.h"

namespace kandro::store {
namespace {

// The chat's events whose target is one of `targets`. The chat condition is
// kept out of index choice (the leading "+"): a chat holds many events, a
// page's targets few, so the target index must drive the look-up.
Predicate<MessageEvent> pageEvents(const std::string& peerId,
                                   const std::set<std::string>& targets) {
  Predicate<MessageEvent> chat{"+" + quoteIdentifier("peerKandroId") + " = ?", {Value(peerId)}};
  return event_col::targetMessageId.in(targets) && chat;
}

}  // namespace

std::vector<EventPtr> StoredEvents::events(const std::string& peerId,
                                           const std::vector<std::string>& kinds,
                                           const std::set<std::string>& targets) {
  if (targets.empty()) return {};
  return fetchEvents(pageEvents(peerId, targets) && event_col::kind.in(kinds));
}

std::set<std::string> StoredEvents::playedMessageIds(const std::string& peerId,
                                                     const std::string& senderId,
                                                     const std::set<std::string>& targets) {
  std::set<std::string> out;
  if (targets.empty()) return out;
  FetchDescriptor<MessageEvent> d;
  d.predicate =
      pageEvents(peerId, targets) && event_col::senderKandroId == senderId &&
      (event_col::kind == std::string("heard") ||
       (event_col::kind == std::string("receipt") && event_col::text == std::string("played")));
  for (const EventPtr& e : store_.context().fetch(d).valueOr({})) out.insert(e->targetMessageId());
  return out;
}

std::set<std::string> StoredEvents::hiddenMessageIds(const std::string& peerId,
                                                     const std::set<std::string>& targets) {
  std::set<std::string> out;
  if (targets.empty()) return out;
  auto list =
      fetchEvents(pageEvents(peerId, targets) && (event_col::kind == std::string("hidden") ||
                                                  event_col::kind == std::string("shown")));
  std::map<std::string, bool> hidden;
  for (const EventPtr& e : list) hidden[e->targetMessageId()] = e->kind() == "hidden";
  for (const auto& [target, flag] : hidden) {
    if (flag) out.insert(target);
  }
  return out;
}

std::optional<Date> StoredEvents::receiptReach(const std::string& peerId,
                                               const std::string& senderId, ReceiptReach reach) {
  FetchDescriptor<MessageEvent> d;
  auto p = event_col::peerKandroId == peerId && event_col::kind == std::string("receipt") &&
           event_col::senderKandroId == senderId && event_col::targetTimestamp.notNull();
  if (reach == ReceiptReach::read) {
    p = p && event_col::text == std::string("read");
  } else {
    // An absent status is a receipt too.
    p = p && event_col::text != std::string("played");
  }
  d.predicate = p;
  d.sortBy = {event_col::targetTimestamp.descending()};
  d.fetchLimit = 1;
  auto found = store_.context().fetch(d);
  if (!found.ok() || found->empty()) return std::nullopt;
  return found->front()->targetTimestamp();
}

}  // namespace kandro::store
