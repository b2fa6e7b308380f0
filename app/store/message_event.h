// `MessageEvent`: one stored event about one message (receipt, heard mark,
// reaction, edit, deletion tombstone, hide/show, poll vote).
//
// Events name their message by wire id only, so an event may be stored before
// its message. The store keeps at most one event per `eventId`; that rule is
// the store's events part (`StoredEvents::insertEventIfNew`).
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/store/model.h"
#include "app/store/predicate.h"

namespace kandro::store {

class MessageEvent final : public Model {
 public:
  // A new event with a fresh random `id`; `targetTimestamp`, `entitiesJSON`
  // and `mediaJSON` start empty.
  static std::shared_ptr<MessageEvent> make(std::string peerKandroId, std::string eventId,
                                            std::string targetMessageId, std::string senderKandroId,
                                            std::string kind, std::optional<std::string> text,
                                            std::optional<std::string> emoji, bool remove,
                                            Date timestamp);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(std::string, peerKandroId, setPeerKandroId);
  KANDRO_STORE_ATTR(std::string, eventId, setEventId);
  KANDRO_STORE_ATTR(std::string, targetMessageId, setTargetMessageId);
  KANDRO_STORE_ATTR(std::string, senderKandroId, setSenderKandroId);
  KANDRO_STORE_ATTR(std::string, kind, setKind);
  KANDRO_STORE_ATTR(std::optional<std::string>, text, setText);
  KANDRO_STORE_ATTR(std::optional<std::string>, emoji, setEmoji);
  KANDRO_STORE_ATTR(bool, remove, setRemove);
  KANDRO_STORE_ATTR(Date, timestamp, setTimestamp);
  KANDRO_STORE_ATTR(std::optional<Date>, targetTimestamp, setTargetTimestamp);
  KANDRO_STORE_ATTR(std::optional<std::string>, entitiesJSON, setEntitiesJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, mediaJSON, setMediaJSON);
};

namespace event_col {
using E = MessageEvent;
inline const Col<E, std::string> peerKandroId{"peerKandroId"};
inline const Col<E, std::string> eventId{"eventId"};
inline const Col<E, std::string> targetMessageId{"targetMessageId"};
inline const Col<E, std::string> senderKandroId{"senderKandroId"};
inline const Col<E, std::string> kind{"kind"};
inline const Col<E, std::optional<std::string>> text{"text"};
inline const Col<E, Date> timestamp{"timestamp"};
inline const Col<E, std::optional<Date>> targetTimestamp{"targetTimestamp"};
}  // namespace event_col

}  // namespace kandro::store
