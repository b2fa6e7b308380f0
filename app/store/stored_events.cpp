// StoredEvents: message event queries and the once-per-event-id rule.
#include <map>

#include "app/store/storage_service.h"

namespace kandro::store {

std::vector<EventPtr> StoredEvents::fetchEvents(const Predicate<MessageEvent>& predicate) {
  FetchDescriptor<MessageEvent> d;
  d.predicate = predicate;
  d.sortBy = {event_col::timestamp.ascending()};
  return store_.context().fetch(d).valueOr({});
}

bool StoredEvents::insertEventIfNew(const EventPtr& event) {
  FetchDescriptor<MessageEvent> d;
  d.predicate = event_col::eventId == event->eventId();
  // A failed count is taken as none stored, so the event is not lost.
  if (store_.context().fetchCount(d).valueOr(0) > 0) return false;
  store_.context().insert(event);
  return true;
}

std::vector<EventPtr> StoredEvents::receiptEvents(const std::string& peerId,
                                                  const std::string& senderId,
                                                  const std::optional<std::string>& status) {
  auto p = event_col::peerKandroId == peerId && event_col::kind == std::string("receipt") &&
           event_col::senderKandroId == senderId;
  if (status) p = p && event_col::text == *status;
  return fetchEvents(p);
}

std::vector<EventPtr> StoredEvents::events(const TargetMessageId& targetMessageId) {
  return fetchEvents(event_col::targetMessageId == targetMessageId.value);
}

std::vector<EventPtr> StoredEvents::events(const std::string& peerId) {
  return fetchEvents(event_col::peerKandroId == peerId);
}

std::vector<EventPtr> StoredEvents::events(const std::string& peerId,
                                           const std::vector<std::string>& kinds) {
  return fetchEvents(event_col::peerKandroId == peerId && event_col::kind.in(kinds));
}

std::set<std::string> StoredEvents::playedMessageIds(const std::string& peerId,
                                                     const std::string& senderId) {
  FetchDescriptor<MessageEvent> d;
  d.predicate =
      event_col::peerKandroId == peerId && event_col::senderKandroId == senderId &&
      (event_col::kind == std::string("heard") ||
       (event_col::kind == std::string("receipt") && event_col::text == std::string("played")));
  std::set<std::string> out;
  for (const EventPtr& e : store_.context().fetch(d).valueOr({})) out.insert(e->targetMessageId());
  return out;
}

std::set<std::string> StoredEvents::hiddenMessageIds(const std::string& peerId) {
  auto list =
      fetchEvents(event_col::peerKandroId == peerId && (event_col::kind == std::string("hidden") ||
                                                        event_col::kind == std::string("shown")));
  std::map<std::string, bool> hidden;
  for (const EventPtr& e : list) hidden[e->targetMessageId()] = e->kind() == "hidden";
  std::set<std::string> out;
  for (const auto& [target, flag] : hidden) {
    if (flag) out.insert(target);
  }
  return out;
}

}  // namespace kandro::store
