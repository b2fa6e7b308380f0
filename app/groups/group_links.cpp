// GroupService: joining and looking at a group through an invitation link,
// and getting or replacing a group's link. A link with a key belongs to an
// encrypted group: joining it and replacing its link go through the SDK,
// which holds the group's keys.
#include <utility>

#include <QPointer>

#include "app/client/kandro_client.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_service.h"

namespace kandro::groups {
namespace {

constexpr const char* kNoKey = "this link has no key";
constexpr const char* kNoInvitation = "no invitation yet";

GroupFailure reasonOf(const app::GroupOpPayload& reply) {
  return GroupFailure{reply.error.value_or(std::string())};
}

// The first group of a successful reply.
std::optional<app::GroupInfoWire> firstGroup(const app::GroupOpPayload& reply) {
  if (!reply.succeeded() || !reply.groups || reply.groups->empty()) return std::nullopt;
  return reply.groups->front();
}

// A joined group is stored with "member" when the service named no role.
app::GroupInfoWire asMember(app::GroupInfoWire info) {
  if (!info.role || info.role->empty()) info.role = "member";
  return info;
}

}  // namespace

void GroupService::linkRequest(const std::string& op, const GroupLink& link,
                               ResultDone<app::GroupInfoWire> done) {
  app::GroupOpPayload request(op, link.room);
  request.invite = link.invite;
  send(request, [done](app::GroupOpPayload reply) {
    std::optional<app::GroupInfoWire> info = firstGroup(reply);
    const GroupFailure failure = info ? GroupFailure{} : reasonOf(reply);
    done(std::move(info), failure);
  });
}

void GroupService::rejoinRoom(const std::string& roomId,
                              std::function<void(std::optional<QString>)> done) {
  join(GroupLink{roomId, std::nullopt, std::nullopt},
       [done = std::move(done)](const store::ChatPtr& chat, const GroupFailure& failure) {
         if (chat) {
           done(std::nullopt);
         } else {
           done(groups::failureText(failure.reason));
         }
       });
}

chat::ChannelReactionsPort* GroupService::channelReactions() { return reactions_.get(); }

void GroupService::join(const GroupLink& link,
                        std::function<void(store::ChatPtr, GroupFailure)> done) {
  if (link.key) return joinEncrypted(link, std::move(done));
  QPointer<GroupService> self(this);
  linkRequest("join", link, [self, done](std::optional<app::GroupInfoWire> info, GroupFailure f) {
    if (!info) return done(nullptr, f);
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->storeJoinedGroup(asMember(*info),
                           [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  });
}

void GroupService::joinEncrypted(const GroupLink& link,
                                 std::function<void(store::ChatPtr, GroupFailure)> done) {
  app::GroupOpPayload request("join", link.room);
  request.invite = link.invite;
  std::optional<std::string> reqId;
  if (auto client = client_.lock()) {
    reqId = client->groups().joinEncryptedGroup(link.room, link.invite.value_or(std::string()),
                                                link.key.value_or(std::string()));
  }
  QPointer<GroupService> self(this);
  const std::string room = link.room;
  awaitExport(reqId, request, [self, room, done](app::GroupOpPayload reply) {
    std::optional<app::GroupInfoWire> info = firstGroup(reply);
    if (!info) return done(nullptr, reasonOf(reply));
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->noteEncrypted(room);
    self->storeJoinedGroup(asMember(*info),
                           [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  });
}

void GroupService::peek(const GroupLink& link, ResultDone<app::GroupInfoWire> done) {
  QPointer<GroupService> self(this);
  auto open = [self, link, done](std::optional<app::GroupInfoWire> info, GroupFailure f) {
    if (!info || info->e2e != std::optional<bool>(true)) return done(std::move(info), f);
    // The service keeps an encrypted group's name only inside its card,
    // which the link's key opens.
    std::shared_ptr<app::KandroClient> client;
    if (self) client = self->client_.lock();
    std::optional<app::GroupCardView> card;
    if (link.key && info->card && client) {
      card = client->groups().openGroupCard(link.room, *info->card, *link.key);
    }
    if (!card) return done(std::nullopt, GroupFailure{kNoKey});
    info->name = card->name;
    info->desc = card->desc.empty() ? std::nullopt : std::optional(card->desc);
    done(std::move(info), GroupFailure{});
  };
  linkRequest("peek", link, open);
}

void GroupService::inviteLink(const std::string& roomId, bool replace, ResultDone<GroupLink> done) {
  const std::optional<bool> encrypted = encryptedNow(roomId);
  if (encrypted == std::optional<bool>(true)) return encryptedLink(roomId, replace, done);
  app::GroupOpPayload request("invite", roomId);
  if (replace) request.revoke = true;
  send(request, [roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded() || reply.invite.value_or(std::string()).empty()) {
      return done(std::nullopt, reasonOf(reply));
    }
    done(GroupLink{roomId, reply.invite, std::nullopt}, GroupFailure{});
  });
}

void GroupService::encryptedLink(const std::string& roomId, bool replace,
                                 ResultDone<GroupLink> done) {
  QPointer<GroupService> self(this);
  auto shape = [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, reasonOf(reply));
    const std::string invite = reply.invite.value_or(std::string());
    std::optional<std::string> key = self ? self->linkKey(roomId) : std::nullopt;
    if (invite.empty() || !key) return done(std::nullopt, GroupFailure{kNoInvitation});
    done(GroupLink{roomId, invite, key}, GroupFailure{});
  };
  const app::GroupOpPayload request("invite", roomId);
  if (!replace) return send(request, shape);
  std::optional<std::string> reqId;
  if (auto client = client_.lock()) reqId = client->groups().revokeEncryptedGroupLink(roomId);
  awaitExport(reqId, request, shape);
}

std::optional<std::string> GroupService::linkKey(const std::string& roomId) {
  auto client = client_.lock();
  if (!client) return std::nullopt;
  return client->groups().groupLinkKey(roomId);
}

}  // namespace kandro::groups
