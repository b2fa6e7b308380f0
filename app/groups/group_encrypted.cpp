// GroupService: creating an encrypted group and editing a group's name and
// description. An encrypted group's name travels only inside its sealed
// card, so the plain "meta" path is taken only for a group the SDK says is
// not encrypted.
#include <QPointer>

#include "app/client/kandro_client.h"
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

void GroupService::createEncrypted(const std::string& name, const std::string& desc,
                                   const std::vector<std::string>& members,
                                   std::function<void(store::ChatPtr, GroupFailure)> done) {
  const app::GroupOpPayload request("create", std::nullopt);
  auto client = client_.lock();
  std::optional<std::string> reqId;
  if (client) reqId = client->createEncryptedGroup(name, desc, members);
  auto judge = [self = QPointer<GroupService>(this), name, desc, done](app::GroupOpPayload reply) {
    if (!reply.succeeded() || !reply.roomId) {
      return done(nullptr, GroupFailure{reply.error.value_or(std::string())});
    }
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->encryptedRooms_.insert(*reply.roomId);
    self->openRooms_.erase(*reply.roomId);
    app::GroupInfoWire info;
    info.roomId = *reply.roomId;
    info.type = "group";
    info.role = "owner";
    info.name = name;
    if (!desc.empty()) info.desc = desc;
    info.e2e = true;
    self->storeJoinedGroup(info, [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  };
  if (!reqId) return judge(refused(request));
  answer(*reqId, request, judge);
}

void GroupService::editInfo(const std::string& roomId, const std::string& name,
                            const std::string& desc,
                            std::function<void(std::optional<QString>)> done) {
  auto finish = [done](const app::GroupOpPayload& reply) {
    done(reply.succeeded() ? std::nullopt : std::optional(groups::failureText(reply.error)));
  };
  app::GroupOpPayload request("meta", roomId);
  auto client = client_.lock();
  // Asked again each time: a group that became encrypted since it was last
  // looked at must not get its new name in the clear. Without a client the
  // answer is unknown, and nothing is sent.
  if (!client && !sink_) return finish(refused(request));
  const bool encrypted =
      encryptedRooms_.count(roomId) > 0 || (client && client->groupIsEncrypted(roomId) == 1);
  if (encrypted) {
    encryptedRooms_.insert(roomId);
    openRooms_.erase(roomId);
    std::optional<std::string> reqId =
        client ? client->setGroupCard(roomId, name, desc) : std::nullopt;
    if (!reqId) return finish(refused(request));
    return answer(*reqId, request, finish);
  }
  request.name = name;
  if (desc.empty()) {
    request.clearDesc = true;
  } else {
    request.desc = desc;
  }
  send(request, finish);
}

}  // namespace kandro::groups
