// GroupEncryption: what is known of the rooms' encryption, creating an
// encrypted group, editing a group's name, description and picture.
#include "app/groups/group_encryption.h"

#include <utility>
#include <vector>

#include <QPointer>

#include "app/client/kandro_client.h"
#include "app/client/sdk_bridge.h"
#include "app/groups/group_failure.h"
#include "app/groups/group_service.h"

namespace kandro::groups {
namespace {

constexpr const char* kNoEncryptedGroups = "encrypted groups are not available on this connection";

app::GroupOpPayload refused(app::GroupOpPayload reply) {
  return failedReply(std::move(reply), kNoEncryptedGroups);
}

// None on success, else the failure text of the reply's reason.
GroupReply textReply(GroupTextDone done) {
  return [done = std::move(done)](const app::GroupOpPayload& reply) {
    done(reply.succeeded() ? std::nullopt : std::optional(groups::failureText(reply.error)));
  };
}

}  // namespace

GroupEncryption::GroupEncryption(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

GroupEncryption::~GroupEncryption() = default;

bool GroupEncryption::isEncrypted(const std::string& roomId) {
  if (encryptedRooms_.count(roomId) > 0) return true;
  if (openRooms_.count(roomId) > 0) return false;
  auto client = context_.client.lock();
  if (!client) return false;
  if (client->groups().groupIsEncrypted(roomId) == 1) {
    noteEncrypted(roomId);
    return true;
  }
  openRooms_.insert(roomId);
  return false;
}

void GroupEncryption::noteEncrypted(const std::string& roomId) {
  openRooms_.erase(roomId);
  if (!encryptedRooms_.insert(roomId).second) return;
  emit roomEncrypted(QString::fromStdString(roomId));
}

void GroupEncryption::noteCard(const std::string& roomId, const std::string& card) {
  cardRead_.insert(roomId);
  sealedCards_[roomId] = card;
}

std::optional<std::string> GroupEncryption::sealedCard(const std::string& roomId) const {
  auto card = sealedCards_.find(roomId);
  if (card == sealedCards_.end()) return std::nullopt;
  return card->second;
}

void GroupEncryption::refreshSealedState(store::Chat& chat) {
  const std::string& room = chat.peerKandroId();
  if (!isRoomChat(chat) || !isEncrypted(room)) return;
  const bool named = cardRead_.count(room) > 0 || (!chat.title().empty() && chat.title() != room);
  if (!chat.groupState() && !named) {
    chat.setGroupState(std::string("sealed"));
  } else if (chat.groupState() == std::optional<std::string>("sealed") && named) {
    chat.setGroupState(std::nullopt);
  }
}

void GroupEncryption::awaitExport(const std::optional<std::string>& reqId,
                                  const app::GroupOpPayload& request, GroupReply done) {
  if (!reqId) return done(refused(request));
  groups_.channel().answer(*reqId, request, std::move(done));
}

std::optional<bool> GroupEncryption::encryptedNow(const std::string& roomId) {
  auto client = context_.client.lock();
  // Asked again each time: a group that became encrypted since it was last
  // looked at must not get its new name or picture in the clear. Without a
  // client the answer is unknown.
  if (!client && !groups_.channel().hasSink()) return std::nullopt;
  const bool encrypted = encryptedRooms_.count(roomId) > 0 ||
                         (client && client->groups().groupIsEncrypted(roomId) == 1);
  if (encrypted) {
    noteEncrypted(roomId);
  }
  return encrypted;
}

bool GroupEncryption::encryptedGroupsSupported() {
  if (encryptedGroupsCheck_) return encryptedGroupsCheck_();
  auto client = context_.client.lock();
  return client && app::encryptedGroupsSupported(client->handle());
}

void GroupEncryption::createEncrypted(const std::string& name, const std::string& desc,
                                      const std::vector<std::string>& members,
                                      std::function<void(store::ChatPtr, GroupFailure)> done) {
  const app::GroupOpPayload request("create", std::nullopt);
  auto client = context_.client.lock();
  std::optional<std::string> reqId;
  if (client) reqId = client->groups().createEncryptedGroup(name, desc, members);
  auto judge = [self = QPointer<GroupEncryption>(this), name, desc,
                done](app::GroupOpPayload reply) {
    if (!reply.succeeded() || !reply.roomId) {
      return done(nullptr, GroupFailure{reply.error.value_or(std::string())});
    }
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->noteEncrypted(*reply.roomId);
    app::GroupInfoWire info;
    info.roomId = *reply.roomId;
    info.type = "group";
    info.role = "owner";
    info.name = name;
    if (!desc.empty()) info.desc = desc;
    info.e2e = true;
    self->groups_.sync().storeJoinedGroup(
        info, [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  };
  awaitExport(reqId, request, judge);
}

void GroupEncryption::editInfo(const std::string& roomId, const std::string& name,
                               const std::string& desc,
                               std::function<void(std::optional<QString>)> done) {
  const GroupReply finish = textReply(std::move(done));
  app::GroupOpPayload request("meta", roomId);
  const std::optional<bool> encrypted = encryptedNow(roomId);
  if (!encrypted) return finish(refused(request));
  if (*encrypted) {
    auto client = context_.client.lock();
    return awaitExport(client ? client->groups().setGroupCard(roomId, name, desc) : std::nullopt,
                       request, finish);
  }
  request.name = name;
  if (desc.empty()) {
    request.clearDesc = true;
  } else {
    request.desc = desc;
  }
  groups_.channel().send(request, finish);
}

void GroupEncryption::setAvatarStyle(const std::string& roomId, const profile::ProfileDraft& avatar,
                                     GroupTextDone done) {
  const GroupReply finish = textReply(std::move(done));
  app::GroupOpPayload request("avatar", roomId);
  const std::optional<QByteArray> picture =
      avatar.avatar && !avatar.avatar->isEmpty() ? avatar.avatar : std::nullopt;
  const std::optional<bool> encrypted = encryptedNow(roomId);
  if (!encrypted) return finish(refused(request));
  QPointer<GroupEncryption> self(this);
  if (*encrypted) {
    auto client = context_.client.lock();
    std::optional<std::string> reqId;
    if (client) {
      reqId = picture ? client->groups().setGroupPicture(roomId, *picture)
                      : client->groups().setGroupPictureStyle(roomId, avatar.avatarColor,
                                                              avatar.avatarEmoji);
    }
    // The sealed picture reaches the avatar cache through the group's
    // refreshed info, never from here.
    return awaitExport(reqId, request, [self, roomId, finish](app::GroupOpPayload reply) {
      if (!reply.succeeded() || !self) return finish(reply);
      self->groups_.sync().loadInfo({roomId}, [finish, reply] { finish(reply); });
    });
  }
  if (picture) {
    request.avatarData = std::vector<std::uint8_t>(picture->begin(), picture->end());
  } else if (avatar.avatarColor) {
    app::GroupAvatarWire style;
    style.kind = avatar.avatarEmoji ? "emoji" : "color";
    style.color = avatar.avatarColor;
    style.emoji = avatar.avatarEmoji;
    request.avatar = style;
  } else {
    request.clearAvatar = true;
  }
  groups_.channel().send(request, [self, roomId, picture, finish](app::GroupOpPayload reply) {
    if (reply.succeeded() && self && self->context_.avatars.apply) {
      self->context_.avatars.apply(roomId, reply.avatar, picture);
    }
    finish(reply);
  });
}

}  // namespace kandro::groups
