// GroupInvites: joining and peeking through links, and the group's link.
#include "app/groups/group_invites.h"

#include <utility>

#include <QPointer>

#include "app/client/kandro_client.h"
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

GroupInvites::GroupInvites(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

GroupInvites::~GroupInvites() = default;

void GroupInvites::linkRequest(const std::string& op, const GroupLink& link,
                               GroupResultDone<app::GroupInfoWire> done) {
  app::GroupOpPayload request(op, link.room);
  request.invite = link.invite;
  groups_.channel().send(request, [done](app::GroupOpPayload reply) {
    std::optional<app::GroupInfoWire> info = firstGroup(reply);
    const GroupFailure failure = info ? GroupFailure{} : reasonOf(reply);
    done(std::move(info), failure);
  });
}

void GroupInvites::join(const GroupLink& link,
                        std::function<void(store::ChatPtr, GroupFailure)> done) {
  if (link.key) return joinEncrypted(link, std::move(done));
  QPointer<GroupInvites> self(this);
  linkRequest("join", link, [self, done](std::optional<app::GroupInfoWire> info, GroupFailure f) {
    if (!info) return done(nullptr, f);
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->groups_.sync().storeJoinedGroup(
        asMember(*info), [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  });
}

void GroupInvites::joinEncrypted(const GroupLink& link,
                                 std::function<void(store::ChatPtr, GroupFailure)> done) {
  app::GroupOpPayload request("join", link.room);
  request.invite = link.invite;
  std::optional<std::string> reqId;
  if (auto client = context_.client.lock()) {
    reqId = client->groups().joinEncryptedGroup(link.room, link.invite.value_or(std::string()),
                                                link.key.value_or(std::string()));
  }
  QPointer<GroupInvites> self(this);
  const std::string room = link.room;
  groups_.encryption().awaitExport(reqId, request, [self, room, done](app::GroupOpPayload reply) {
    std::optional<app::GroupInfoWire> info = firstGroup(reply);
    if (!info) return done(nullptr, reasonOf(reply));
    if (!self) return done(nullptr, GroupFailure{kDisconnected});
    self->groups_.encryption().noteEncrypted(room);
    self->groups_.sync().storeJoinedGroup(
        asMember(*info), [done](store::ChatPtr chat) { done(chat, GroupFailure{}); });
  });
}

void GroupInvites::peek(const GroupLink& link, GroupResultDone<app::GroupInfoWire> done) {
  QPointer<GroupInvites> self(this);
  auto open = [self, link, done](std::optional<app::GroupInfoWire> info, GroupFailure f) {
    if (!info || info->e2e != std::optional<bool>(true)) return done(std::move(info), f);
    // The service keeps an encrypted group's name only inside its card,
    // which the link's key opens.
    std::shared_ptr<app::KandroClient> client;
    if (self) client = self->context_.client.lock();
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

void GroupInvites::inviteLink(const std::string& roomId, bool replace,
                              GroupResultDone<GroupLink> done) {
  const std::optional<bool> encrypted = groups_.encryption().encryptedNow(roomId);
  if (encrypted == std::optional<bool>(true)) return encryptedLink(roomId, replace, done);
  app::GroupOpPayload request("invite", roomId);
  if (replace) request.revoke = true;
  groups_.channel().send(request, [roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded() || reply.invite.value_or(std::string()).empty()) {
      return done(std::nullopt, reasonOf(reply));
    }
    done(GroupLink{roomId, reply.invite, std::nullopt}, GroupFailure{});
  });
}

void GroupInvites::encryptedLink(const std::string& roomId, bool replace,
                                 GroupResultDone<GroupLink> done) {
  QPointer<GroupInvites> self(this);
  auto shape = [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, reasonOf(reply));
    const std::string invite = reply.invite.value_or(std::string());
    std::optional<std::string> key = self ? self->linkKey(roomId) : std::nullopt;
    if (invite.empty() || !key) return done(std::nullopt, GroupFailure{kNoInvitation});
    done(GroupLink{roomId, invite, key}, GroupFailure{});
  };
  const app::GroupOpPayload request("invite", roomId);
  if (!replace) return groups_.channel().send(request, shape);
  std::optional<std::string> reqId;
  if (auto client = context_.client.lock())
    reqId = client->groups().revokeEncryptedGroupLink(roomId);
  groups_.encryption().awaitExport(reqId, request, shape);
}

std::optional<std::string> GroupInvites::linkKey(const std::string& roomId) {
  auto client = context_.client.lock();
  if (!client) return std::nullopt;
  return client->groups().groupLinkKey(roomId);
}

}  // namespace kandro::groups
