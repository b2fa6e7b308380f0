// `ClientGroups`: the group, encrypted-group and channel-post requests of one
// KandroClient, part of the client.
//
// groupOp encodes the record and answers the SDK's request id (none when
// refused); the reply comes as a "result" notice through the group handler.
// openGroupCard answers the opened card, none when it does not open.
// createEncryptedGroup and setGroupCard answer a request id whose result comes
// the same way. Texts are UTF-8, passed unchanged.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/client/group_payloads.h"

namespace kandro::app {

class ClientGroups {
 public:
  explicit ClientGroups(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  ClientGroups(const ClientGroups&) = delete;
  ClientGroups& operator=(const ClientGroups&) = delete;

  bool groupsSupported();
  std::optional<std::string> groupOp(const GroupOpPayload& payload);
  // 1 when the room counts as encrypted here.
  int groupIsEncrypted(const std::string& room);
  std::optional<GroupCardView> openGroupCard(const std::string& room, const std::string& sealedCard,
                                             const std::optional<std::string>& linkKey);
  std::optional<std::string> createEncryptedGroup(const std::string& name, const std::string& desc,
                                                  const std::vector<std::string>& members);
  std::optional<std::string> setGroupCard(const std::string& room, const std::string& name,
                                          const std::string& desc);
  // The encrypted paths of joining, link replacement and pictures: each
  // answers a request id (none when refused) whose result comes as a "result"
  // notice. groupLinkKey answers the key an invitation link carries, none
  // when no key of the group is held here. An absent colour or emoji goes
  // out as the empty text.
  std::optional<std::string> groupLinkKey(const std::string& room);
  std::optional<std::string> joinEncryptedGroup(const std::string& room, const std::string& invite,
                                                const std::string& linkKey);
  std::optional<std::string> revokeEncryptedGroupLink(const std::string& room);
  std::optional<std::string> setGroupPicture(const std::string& room, const QByteArray& picture);
  // A downloaded sealed picture opened with the key of the group's card;
  // none when it does not open.
  std::optional<QByteArray> openGroupPicture(const std::string& room, const std::string& sealedCard,
                                             const QByteArray& sealed);
  std::optional<std::string> setGroupPictureStyle(const std::string& room,
                                                  const std::optional<std::string>& color,
                                                  const std::optional<std::string>& emoji);
  int sendGroupTyping(const std::string& room, bool typing);
  // Deletes the message `messageId` of `room` for every member; the id of
  // what was sent, none when the SDK refused.
  std::optional<std::string> deleteGroupMessage(const std::string& room,
                                                const std::string& messageId);
  // Channel posts (none when the SDK refused). uploadPostFile blocks for the
  // whole upload and answers the completed media record as JSON; the others
  // answer the id of what was sent. An empty entities text means none.
  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON);
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entitiesJSON,
                                      const std::string& mediaJSON);
  std::optional<std::string> sendPollPost(const std::string& room, const std::string& text,
                                          const std::string& entitiesJSON,
                                          const std::string& mediaJSON,
                                          const std::string& pollJSON);
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& messageId,
                                          const std::string& text, const std::string& entitiesJSON,
                                          const std::string& mediaJSON);
  std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                      int32_t option, bool remove);
  // The vote document {"message_id", "options", "open" (only when true)}.
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& messageId,
                                          const std::vector<int64_t>& options, bool open);

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app
