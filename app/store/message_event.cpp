#include "app/store/message_event.h"

#include <utility>

namespace kandro::store {

std::shared_ptr<MessageEvent> MessageEvent::make(std::string peerKandroId, std::string eventId,
                                                 std::string targetMessageId,
                                                 std::string senderKandroId, std::string kind,
                                                 std::optional<std::string> text,
                                                 std::optional<std::string> emoji, bool remove,
                                                 Date timestamp) {
  auto e = std::make_shared<MessageEvent>();
  e->id_ = Uuid::random();
  e->peerKandroId_ = std::move(peerKandroId);
  e->eventId_ = std::move(eventId);
  e->targetMessageId_ = std::move(targetMessageId);
  e->senderKandroId_ = std::move(senderKandroId);
  e->kind_ = std::move(kind);
  e->text_ = std::move(text);
  e->emoji_ = std::move(emoji);
  e->remove_ = remove;
  e->timestamp_ = timestamp;
  return e;
}

const EntityInfo& MessageEvent::entity() {
  using M = MessageEvent;
  static const EntityInfo info{
      "MessageEvent",
      {
          column("id", &M::id_),
          column("peerKandroId", &M::peerKandroId_),
          column("eventId", &M::eventId_),
          column("targetMessageId", &M::targetMessageId_),
          column("senderKandroId", &M::senderKandroId_),
          column("kind", &M::kind_),
          column("text", &M::text_),
          column("emoji", &M::emoji_),
          column("remove", &M::remove_),
          column("timestamp", &M::timestamp_),
          column("targetTimestamp", &M::targetTimestamp_),
          column("entitiesJSON", &M::entitiesJSON_),
          column("mediaJSON", &M::mediaJSON_),
      },
      {
          {"MessageEvent_eventId", {"eventId"}},
          {"MessageEvent_targetMessageId", {"targetMessageId"}},
          {"MessageEvent_peerKandroId_timestamp", {"peerKandroId", "timestamp"}},
          // How far a sender's receipts reach: the newest target time first.
          {"MessageEvent_receiptReach",
           {"peerKandroId", "kind", "senderKandroId", "targetTimestamp"}},
      },
      [] { return std::shared_ptr<Model>(std::make_shared<MessageEvent>()); },
  };
  return info;
}

}  // namespace kandro::store
