// `ClientGroups`: the group, encrypted-group and channel-post requests of one
// KandroClient. The app reaches them through this interface; the client's
// part is `SdkGroups`, over the C interface, and tests give a recording
// stand-in.
//
// groupOp encodes the record and answers the SDK's request id (none when
// refused); the reply comes as a "result" notice through the group handler.
// openGroupCard answers the opened card, none when it does not open.
// createEncryptedGroup and setGroupCard answer a request id whose result comes
// the same way. Texts are UTF-8, passed unchanged.
//
// Thread safety: every member may be called from any thread, on shared
// instances too.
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
  virtual ~ClientGroups() = default;

  virtual bool groupsSupported() = 0;
  virtual std::optional<std::string> groupOp(const GroupOpPayload& payload) = 0;
  // 1 when the room counts as encrypted here.
  virtual int groupIsEncrypted(const std::string& room) = 0;
  virtual std::optional<GroupCardView> openGroupCard(const std::string& room,
                                                     const std::string& sealedCard,
                                                     const std::optional<std::string>& linkKey) = 0;
  virtual std::optional<std::string> createEncryptedGroup(
      const std::string& name, const std::string& desc,
      const std::vector<std::string>& members) = 0;
  virtual std::optional<std::string> setGroupCard(const std::string& room, const std::string& name,
                                                  const std::string& desc) = 0;
  // The encrypted paths of joining, link replacement and pictures: each
  // answers a request id (none when refused) whose result comes as a "result"
  // notice. groupLinkKey answers the key an invitation link carries, none
  // when no key of the group is held here. An absent colour or emoji goes
  // out as the empty text.
  virtual std::optional<std::string> groupLinkKey(const std::string& room) = 0;
  virtual std::optional<std::string> joinEncryptedGroup(const std::string& room,
                                                        const std::string& invite,
                                                        const std::string& linkKey) = 0;
  virtual std::optional<std::string> revokeEncryptedGroupLink(const std::string& room) = 0;
  virtual std::optional<std::string> setGroupPicture(const std::string& room,
                                                     const QByteArray& picture) = 0;
  // A downloaded sealed picture opened with the key of the group's card;
  // none when it does not open.
  virtual std::optional<QByteArray> openGroupPicture(const std::string& room,
                                                     const std::string& sealedCard,
                                                     const QByteArray& sealed) = 0;
  virtual std::optional<std::string> setGroupPictureStyle(
      const std::string& room, const std::optional<std::string>& color,
      const std::optional<std::string>& emoji) = 0;
  virtual int sendGroupTyping(const std::string& room, bool typing) = 0;
  // Deletes the message `messageId` of `room` for every member; the id of
  // what was sent, none when the SDK refused.
  virtual std::optional<std::string> deleteGroupMessage(const std::string& room,
                                                        const std::string& messageId) = 0;
  // Channel posts (none when the SDK refused). uploadPostFile blocks for the
  // whole upload (never on the main thread) and answers the completed media
  // record as JSON; the others answer the id of what was sent. An empty
  // entities text means none.
  virtual std::optional<std::string> uploadPostFile(const std::string& room,
                                                    const std::string& path,
                                                    const std::string& mediaJSON) = 0;
  virtual std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                              const std::string& entitiesJSON,
                                              const std::string& mediaJSON) = 0;
  virtual std::optional<std::string> sendPollPost(const std::string& room, const std::string& text,
                                                  const std::string& entitiesJSON,
                                                  const std::string& mediaJSON,
                                                  const std::string& pollJSON) = 0;
  virtual std::optional<std::string> sendPostEdit(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON,
                                                  const std::string& mediaJSON) = 0;
  virtual std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                              int32_t option, bool remove) = 0;
  // The vote document {"message_id", "options", "open" (only when true)}.
  virtual std::optional<std::string> sendVoteJSON(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::vector<int64_t>& options,
                                                  bool open) = 0;
};

// The client's groups part: each request reads the handle at the call.
class SdkGroups final : public ClientGroups {
 public:
  explicit SdkGroups(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  SdkGroups(const SdkGroups&) = delete;
  SdkGroups& operator=(const SdkGroups&) = delete;

  bool groupsSupported() override;
  std::optional<std::string> groupOp(const GroupOpPayload& payload) override;
  int groupIsEncrypted(const std::string& room) override;
  std::optional<GroupCardView> openGroupCard(const std::string& room, const std::string& sealedCard,
                                             const std::optional<std::string>& linkKey) override;
  std::optional<std::string> createEncryptedGroup(const std::string& name, const std::string& desc,
                                                  const std::vector<std::string>& members) override;
  std::optional<std::string> setGroupCard(const std::string& room, const std::string& name,
                                          const std::string& desc) override;
  std::optional<std::string> groupLinkKey(const std::string& room) override;
  std::optional<std::string> joinEncryptedGroup(const std::string& room, const std::string& invite,
                                                const std::string& linkKey) override;
  std::optional<std::string> revokeEncryptedGroupLink(const std::string& room) override;
  std::optional<std::string> setGroupPicture(const std::string& room,
                                             const QByteArray& picture) override;
  std::optional<QByteArray> openGroupPicture(const std::string& room, const std::string& sealedCard,
                                             const QByteArray& sealed) override;
  std::optional<std::string> setGroupPictureStyle(const std::string& room,
                                                  const std::optional<std::string>& color,
                                                  const std::optional<std::string>& emoji) override;
  int sendGroupTyping(const std::string& room, bool typing) override;
  std::optional<std::string> deleteGroupMessage(const std::string& room,
                                                const std::string& messageId) override;
  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override;
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entitiesJSON,
                                      const std::string& mediaJSON) override;
  std::optional<std::string> sendPollPost(const std::string& room, const std::string& text,
                                          const std::string& entitiesJSON,
                                          const std::string& mediaJSON,
                                          const std::string& pollJSON) override;
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& messageId,
                                          const std::string& text, const std::string& entitiesJSON,
                                          const std::string& mediaJSON) override;
  std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                      int32_t option, bool remove) override;
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& messageId,
                                          const std::vector<int64_t>& options, bool open) override;

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app
