#include "app/store/chat.h"

#include <utility>

namespace kandro::store {

std::string_view rawValue(ChatKind k) {
  switch (k) {
    case ChatKind::direct:
      return "direct";
    case ChatKind::group:
      return "group";
    case ChatKind::channel:
      return "channel";
  }
  return "direct";
}

std::optional<ChatKind> chatKindFromRaw(std::string_view raw) {
  if (raw == "direct") return ChatKind::direct;
  if (raw == "group") return ChatKind::group;
  if (raw == "channel") return ChatKind::channel;
  return std::nullopt;
}

std::shared_ptr<Chat> Chat::make(Uuid id, std::string peerKandroId, std::optional<Uuid> contactId,
                                 std::string title, std::optional<Date> lastMessageAt,
                                 Date createdAt, std::int64_t unreadCount, bool isMuted) {
  auto c = std::make_shared<Chat>();
  c->kindRaw_ = "direct";
  c->id_ = id;
  c->peerKandroId_ = std::move(peerKandroId);
  c->contactId_ = contactId;
  c->title_ = std::move(title);
  c->lastMessageAt_ = lastMessageAt;
  c->createdAt_ = createdAt;
  c->unreadCount_ = unreadCount;
  c->isMuted_ = isMuted;
  return c;
}

ChatKind Chat::kind() const { return chatKindFromRaw(kindRaw_).value_or(ChatKind::direct); }

bool Chat::canSend() const {
  switch (kind()) {
    case ChatKind::direct:
      return true;
    case ChatKind::group:
      return !groupState_.has_value();
    case ChatKind::channel:
      if (groupState_) return false;
      return groupRole_ == "owner" || groupRole_ == "admin";
  }
  return false;
}

const EntityInfo& Chat::entity() {
  using M = Chat;
  static const EntityInfo info{
      "Chat",
      {
          column("id", &M::id_),
          column("peerKandroId", &M::peerKandroId_),
          column("contactId", &M::contactId_),
          column("title", &M::title_),
          column("lastMessageAt", &M::lastMessageAt_),
          column("createdAt", &M::createdAt_),
          // Chats carried from before these attributes existed have no
          // unread messages and are not muted.
          column("unreadCount", &M::unreadCount_, Value(std::int64_t{0})),
          column("isMuted", &M::isMuted_, Value(std::int64_t{0})),
          column("kindRaw", &M::kindRaw_, Value(std::string("direct"))),
          column("groupRole", &M::groupRole_),
          column("groupDesc", &M::groupDesc_),
          column("groupMembers", &M::groupMembers_),
          column("groupAccess", &M::groupAccess_),
          column("groupAddBy", &M::groupAddBy_),
          column("groupForward", &M::groupForward_),
          column("groupOwner", &M::groupOwner_),
          column("groupNotify", &M::groupNotify_),
          column("groupState", &M::groupState_),
          column("cursorSeq", &M::cursorSeq_),
          column("cursorStream", &M::cursorStream_),
          column("historyBefore", &M::historyBefore_),
          column("historyDone", &M::historyDone_),
      },
      {
          {"Chat_peerKandroId", {"peerKandroId"}},
          {"Chat_id", {"id"}},
      },
      [] {
        auto c = std::make_shared<Chat>();
        c->kindRaw_ = "direct";
        return std::shared_ptr<Model>(c);
      },
  };
  return info;
}

}  // namespace kandro::store
