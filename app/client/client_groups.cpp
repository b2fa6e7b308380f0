// The group and encrypted-group requests, and channel posts. Operation
// records travel as JSON; their answers come as "result" notices through the
// group handler.
#include "app/client/client_groups.h"

#include <nlohmann/json.hpp>

#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

bool SdkGroups::groupsSupported() { return Kandro_GroupsSupported(handle_.load()) == 1; }

std::optional<std::string> SdkGroups::groupOp(const GroupOpPayload& payload) {
  auto a = cstr(encodeGroupOpPayload(payload));
  return takeString(Kandro_GroupOp(handle_.load(), a.data()));
}

std::optional<std::string> SdkGroups::deleteGroupMessage(const std::string& room,
                                                         const std::string& messageId) {
  auto a = cstr(room), b = cstr(messageId);
  return takeString(Kandro_DeleteGroupMessage(handle_.load(), a.data(), b.data()));
}

int SdkGroups::groupIsEncrypted(const std::string& room) {
  auto a = cstr(room);
  return Kandro_GroupIsEncrypted(handle_.load(), a.data());
}

std::optional<GroupCardView> SdkGroups::openGroupCard(const std::string& room,
                                                      const std::string& sealedCard,
                                                      const std::optional<std::string>& linkKey) {
  auto a = cstr(room), b = cstr(sealedCard);
  std::optional<std::string> text;
  if (linkKey) {
    auto c = cstr(*linkKey);
    text = takeString(Kandro_OpenGroupCardWithLink(handle_.load(), a.data(), b.data(), c.data()));
  } else {
    text = takeString(Kandro_OpenGroupCard(handle_.load(), a.data(), b.data()));
  }
  if (!text) return std::nullopt;
  return decodeGroupCardView(*text);
}

std::optional<std::string> SdkGroups::createEncryptedGroup(
    const std::string& name, const std::string& desc, const std::vector<std::string>& members) {
  auto a = cstr(name), b = cstr(desc), c = cstr(nlohmann::json(members).dump());
  return takeString(Kandro_CreateEncryptedGroup(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkGroups::setGroupCard(const std::string& room, const std::string& name,
                                                   const std::string& desc) {
  const nlohmann::json card = {{"name", name}, {"desc", desc}};
  auto a = cstr(room),
       b = cstr(card.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return takeString(Kandro_SetGroupCard(handle_.load(), a.data(), b.data()));
}

std::optional<std::string> SdkGroups::groupLinkKey(const std::string& room) {
  auto a = cstr(room);
  return takeString(Kandro_GroupLinkKey(handle_.load(), a.data()));
}

std::optional<std::string> SdkGroups::joinEncryptedGroup(const std::string& room,
                                                         const std::string& invite,
                                                         const std::string& linkKey) {
  auto a = cstr(room), b = cstr(invite), c = cstr(linkKey);
  return takeString(Kandro_JoinEncryptedGroup(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkGroups::revokeEncryptedGroupLink(const std::string& room) {
  auto a = cstr(room);
  return takeString(Kandro_RevokeEncryptedGroupLink(handle_.load(), a.data()));
}

std::optional<std::string> SdkGroups::setGroupPicture(const std::string& room,
                                                      const QByteArray& picture) {
  auto a = cstr(room), b = cstr(picture.toBase64().toStdString());
  return takeString(Kandro_SetGroupPicture(handle_.load(), a.data(), b.data()));
}

std::optional<QByteArray> SdkGroups::openGroupPicture(const std::string& room,
                                                      const std::string& sealedCard,
                                                      const QByteArray& sealed) {
  auto a = cstr(room), b = cstr(sealedCard), c = cstr(sealed.toBase64().toStdString());
  auto opened = takeString(Kandro_OpenGroupPicture(handle_.load(), a.data(), b.data(), c.data()));
  if (!opened) return std::nullopt;
  return QByteArray::fromBase64(QByteArray::fromStdString(*opened));
}

std::optional<std::string> SdkGroups::setGroupPictureStyle(
    const std::string& room, const std::optional<std::string>& color,
    const std::optional<std::string>& emoji) {
  auto a = cstr(room), b = cstr(color.value_or(std::string())),
       c = cstr(emoji.value_or(std::string()));
  return takeString(Kandro_SetGroupPictureStyle(handle_.load(), a.data(), b.data(), c.data()));
}

int SdkGroups::sendGroupTyping(const std::string& room, bool typing) {
  auto a = cstr(room);
  return Kandro_SendGroupTyping(handle_.load(), a.data(), typing ? 1 : 0);
}

// Channel posts, their files, edits and votes.

std::optional<std::string> SdkGroups::uploadPostFile(const std::string& room,
                                                     const std::string& path,
                                                     const std::string& mediaJSON) {
  auto a = cstr(room), b = cstr(path), c = cstr(mediaJSON);
  return takeString(Kandro_UploadPostFile(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkGroups::sendPost(const std::string& room, const std::string& text,
                                               const std::string& entitiesJSON,
                                               const std::string& mediaJSON) {
  auto a = cstr(room), b = cstr(text), c = cstr(entitiesJSON), d = cstr(mediaJSON);
  return takeString(Kandro_SendPost(handle_.load(), a.data(), b.data(), c.data(), d.data()));
}

std::optional<std::string> SdkGroups::sendPollPost(const std::string& room, const std::string& text,
                                                   const std::string& entitiesJSON,
                                                   const std::string& mediaJSON,
                                                   const std::string& pollJSON) {
  auto a = cstr(room), b = cstr(text), c = cstr(entitiesJSON), d = cstr(mediaJSON),
       e = cstr(pollJSON);
  return takeString(
      Kandro_SendPollPost(handle_.load(), a.data(), b.data(), c.data(), d.data(), e.data()));
}

std::optional<std::string> SdkGroups::sendPostEdit(const std::string& room,
                                                   const std::string& messageId,
                                                   const std::string& text,
                                                   const std::string& entitiesJSON,
                                                   const std::string& mediaJSON) {
  auto a = cstr(room), b = cstr(messageId), c = cstr(text), d = cstr(entitiesJSON),
       e = cstr(mediaJSON);
  return takeString(
      Kandro_SendPostEdit(handle_.load(), a.data(), b.data(), c.data(), d.data(), e.data()));
}

std::optional<std::string> SdkGroups::sendVote(const std::string& room,
                                               const std::string& messageId, int32_t option,
                                               bool remove) {
  auto a = cstr(room), b = cstr(messageId);
  return takeString(Kandro_SendVote(handle_.load(), a.data(), b.data(), option, remove ? 1 : 0));
}

std::optional<std::string> SdkGroups::sendVoteJSON(const std::string& room,
                                                   const std::string& messageId,
                                                   const std::vector<int64_t>& options, bool open) {
  nlohmann::json doc = {{"message_id", messageId}, {"options", options}};
  if (open) doc["open"] = true;
  auto a = cstr(room), b = cstr(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return takeString(Kandro_SendVoteJSON(handle_.load(), a.data(), b.data()));
}

}  // namespace kandro::app
