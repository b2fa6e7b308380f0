// `Chat`: the stored row of one conversation (direct chat, group or channel).
//
// The kind is kept as its raw text in `kindRaw` (declared default "direct");
// `kind()` reads any unknown text as a direct chat.
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/model.h"
#include "app/store/predicate.h"

namespace kandro::store {

enum class ChatKind { direct, group, channel };

std::string_view rawValue(ChatKind k);
// Exact, case-sensitive: any other text gives no value.
std::optional<ChatKind> chatKindFromRaw(std::string_view raw);

class Chat final : public Model {
 public:
  // A new chat: the declared defaults (kind "direct", every group and history
  // attribute absent), then the given values.
  static std::shared_ptr<Chat> make(Uuid id, std::string peerKandroId,
                                    std::optional<Uuid> contactId, std::string title,
                                    std::optional<Date> lastMessageAt, Date createdAt,
                                    std::int64_t unreadCount, bool isMuted);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  ChatKind kind() const;
  // Whether the user may post in the chat.
  bool canSend() const;

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(std::string, peerKandroId, setPeerKandroId);
  KANDRO_STORE_ATTR(std::optional<Uuid>, contactId, setContactId);
  KANDRO_STORE_ATTR(std::string, title, setTitle);
  KANDRO_STORE_ATTR(std::optional<Date>, lastMessageAt, setLastMessageAt);
  KANDRO_STORE_ATTR(Date, createdAt, setCreatedAt);
  KANDRO_STORE_ATTR(std::int64_t, unreadCount, setUnreadCount);
  KANDRO_STORE_ATTR(bool, isMuted, setIsMuted);
  KANDRO_STORE_ATTR(std::string, kindRaw, setKindRaw);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupRole, setGroupRole);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupDesc, setGroupDesc);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, groupMembers, setGroupMembers);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupAccess, setGroupAccess);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupAddBy, setGroupAddBy);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupForward, setGroupForward);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupOwner, setGroupOwner);
  KANDRO_STORE_ATTR(std::optional<bool>, groupNotify, setGroupNotify);
  KANDRO_STORE_ATTR(std::optional<std::string>, groupState, setGroupState);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, cursorSeq, setCursorSeq);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, cursorStream, setCursorStream);
  KANDRO_STORE_ATTR(std::optional<std::string>, historyBefore, setHistoryBefore);
  KANDRO_STORE_ATTR(std::optional<bool>, historyDone, setHistoryDone);
};

namespace chat_col {
using E = Chat;
inline const Col<E, Uuid> id{"id"};
inline const Col<E, std::string> peerKandroId{"peerKandroId"};
inline const Col<E, std::optional<Date>> lastMessageAt{"lastMessageAt"};
}  // namespace chat_col

}  // namespace kandro::store
