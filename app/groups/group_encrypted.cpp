// GroupService: creating an encrypted group, editing a group's name,
// description and picture. An encrypted group's name and picture travel only
// sealed, so the plain "meta" and "avatar" requests are sent only for a group
// the SDK says is not encrypted.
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
  reply.ok = false;
  reply.error = kNoEncryptedGroups;
  return reply;
}

// None on success, else the failure text of the reply's reason.
GroupService::Reply textReply(GroupService::TextDone done) {
  return [done = std::move(done)](const app::GroupOpPayload& reply) {
    done(reply.succeeded() ? std::nullopt : std::optional(groups::failureText(reply.error)));
  };
}

}  // namespace

void GroupService::storeJoinedGroup(const app::GroupInfoWire& info,
                                    std::function<void(store::ChatPtr)> done) {
  std::optional<store::ChatKind> kind;
  if (info.type == std::optional<std::string>("group")) kind = store::ChatKind::group;
  if (info.type == std::optional<std::string>("channel")) kind = store::ChatKind::channel;
  if (info.type == std::optional<std::string>("direct")) kind = store::ChatKind::direct;
  store::ChatPtr chat = storage_.ensureRoomChat(info.roomId, kind);
  if (!chat) return done(nullptr);
  applyInfo(info, /*fromList=*/true);
  chat->setGroupState(std::nullopt);
  refreshSealedState(*chat);
  if (!chat->lastMessageAt()) chat->setLastMessageAt(clock_.now());
  storage_.saveChanges();
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
  QPointer<GroupService> self(this);
  const std::string room = info.roomId;
  loadInfo({room}, [self, chat, room, done] {
    if (!self || chat->cursorStream()) return done(chat);
    self->loadHistory(room, [chat, done](bool) { done(chat); });
  });
}

void GroupService::awaitExport(const std::optional<std::string>& reqId,
                               const app::GroupOpPayload& request, Reply done) {
  if (!reqId) return done(refused(request));
  answer(*reqId, request, std::move(done));
}

std::optional<bool> GroupService::encryptedNow(const std::string& roomId) {
  auto client = client_.lock();
  // Asked again each time: a group that became encrypted since it was last
  // looked at must not get its new name or picture in the clear. Without a
  // client the answer is unknown.
  if (!client && !sink_) return std::nullopt;
  const bool encrypted = encryptedRooms_.count(roomId) > 0 ||
                         (client && client->groups().groupIsEncrypted(roomId) == 1);
  if (encrypted) {
    noteEncrypted(roomId);
  }
  return encrypted;
}

bool GroupService::encryptedGroupsSupported() {
  if (encryptedGroupsCheck_) return encryptedGroupsCheck_();
  auto client = client_.lock();
  return client && app::encryptedGroupsSupported(client->handle());
}

void GroupService::createEncrypted(const std::string& name, const std::string& desc,
                                   const std::vector<std::string>& members,
                                   std::function<void(store::ChatPtr, GroupFailure)> done) {
  const app::GroupOpPayload request("create", std::nullopt);
  auto client = client_.lock();
  std::optional<std::string> reqId;
  if (client) reqId = client->groups().createEncryptedGroup(name, desc, members);
  auto judge = [self = QPointer<GroupService>(this), name, desc, done](app::GroupOpPayload reply) {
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
    self->storeJoinedGroup(info, [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  };
  awaitExport(reqId, request, judge);
}

void GroupService::editInfo(const std::string& roomId, const std::string& name,
                            const std::string& desc,
                            std::function<void(std::optional<QString>)> done) {
  const GroupService::Reply finish = textReply(std::move(done));
  app::GroupOpPayload request("meta", roomId);
  const std::optional<bool> encrypted = encryptedNow(roomId);
  if (!encrypted) return finish(refused(request));
  if (*encrypted) {
    auto client = client_.lock();
    return awaitExport(client ? client->groups().setGroupCard(roomId, name, desc) : std::nullopt,
                       request, finish);
  }
  request.name = name;
  if (desc.empty()) {
    request.clearDesc = true;
  } else {
    request.desc = desc;
  }
  send(request, finish);
}

void GroupService::setAvatarStyle(const std::string& roomId, const profile::ProfileDraft& avatar,
                                  TextDone done) {
  const GroupService::Reply finish = textReply(std::move(done));
  app::GroupOpPayload request("avatar", roomId);
  const std::optional<QByteArray> picture =
      avatar.avatar && !avatar.avatar->isEmpty() ? avatar.avatar : std::nullopt;
  const std::optional<bool> encrypted = encryptedNow(roomId);
  if (!encrypted) return finish(refused(request));
  QPointer<GroupService> self(this);
  if (*encrypted) {
    auto client = client_.lock();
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
      self->loadInfo({roomId}, [finish, reply] { finish(reply); });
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
  send(request, [self, roomId, picture, finish](app::GroupOpPayload reply) {
    if (reply.succeeded() && self && self->avatars_.apply) {
      self->avatars_.apply(roomId, reply.avatar, picture);
    }
    finish(reply);
  });
}

}  // namespace kandro::groups
