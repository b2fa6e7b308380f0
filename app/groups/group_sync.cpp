// GroupSync: the list refresh, group details, the sync of missed events and
// history pages, and the storing of a joined group.
#include "app/groups/group_sync.h"

#include <algorithm>
#include <utility>

#include <QPointer>
#include <QSettings>

#include "app/client/kandro_client.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::groups {
namespace {

constexpr std::size_t kInfoChunk = 100;
constexpr int kSyncPasses = 50;
constexpr std::int64_t kHistoryPage = 50;

std::optional<store::ChatKind> listedKind(const std::optional<std::string>& type) {
  if (type == std::optional<std::string>("direct")) return store::ChatKind::direct;
  if (type == std::optional<std::string>("group")) return store::ChatKind::group;
  if (type == std::optional<std::string>("channel")) return store::ChatKind::channel;
  return std::nullopt;
}

}  // namespace

GroupSync::GroupSync(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

GroupSync::~GroupSync() = default;

void GroupSync::reset() {
  syncing_ = false;
  pagingHistory_.clear();
  pagedFrom_.clear();
  recountAfterPage_.clear();
  infoAfterPage_.clear();
}

std::optional<std::int64_t> GroupSync::pagedFrom(const std::string& room) const {
  auto from = pagedFrom_.find(room);
  if (from == pagedFrom_.end()) return std::nullopt;
  return from->second;
}

void GroupSync::recountAfterPage(const std::string& room, const std::string& messageId) {
  recountAfterPage_[room].insert(messageId);
}

void GroupSync::infoAfterPage(const std::string& room) { infoAfterPage_.insert(room); }

void GroupSync::storeJoinedGroup(const app::GroupInfoWire& info,
                                 std::function<void(store::ChatPtr)> done) {
  store::ChatPtr chat = context_.storage.chats().ensureRoomChat(info.roomId, listedKind(info.type));
  if (!chat) return done(nullptr);
  applyInfo(info, /*fromList=*/true);
  chat->setGroupState(std::nullopt);
  groups_.encryption().refreshSealedState(*chat);
  if (!chat->lastMessageAt()) chat->setLastMessageAt(context_.clock.now());
  context_.storage.saveChanges();
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
  QPointer<GroupSync> self(this);
  const std::string room = info.roomId;
  loadInfo({room}, [self, chat, room, done] {
    if (!self || chat->cursorStream()) return done(chat);
    self->loadHistory(room, [chat, done](bool) { done(chat); });
  });
}

void GroupSync::refreshList(std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  auto client = context_.client.lock();
  if ((!groups_.channel().hasSink() && (!client || !client->groups().groupsSupported())) ||
      syncing_)
    return finish();
  syncing_ = true;
  purgeLegacyGroupChats();
  QPointer<GroupSync> self(this);
  groups_.channel().send(
      app::GroupOpPayload("list", std::nullopt), [self, finish](app::GroupOpPayload reply) {
        if (!self) return finish();
        if (!reply.succeeded()) {
          self->context_.log("list failed: " + reply.error.value_or(std::string()));
          self->endRefresh();
          return finish();
        }
        std::vector<std::string> rooms;
        for (const app::GroupInfoWire& info :
             reply.groups.value_or(std::vector<app::GroupInfoWire>{})) {
          if (!self->context_.storage.chats().ensureRoomChat(info.roomId, listedKind(info.type)))
            continue;
          self->applyInfo(info, /*fromList=*/true);
          rooms.push_back(info.roomId);
        }
        self->context_.storage.saveChanges();
        if (self->context_.hooks.onChatsChanged) self->context_.hooks.onChatsChanged();
        self->loadInfo(rooms, [self, finish] {
          if (!self) return finish();
          self->sync([self, finish] {
            if (!self) return finish();
            auto end = [self, finish] {
              if (self) self->endRefresh();
              finish();
            };
            if (app::openUserSettings()->value(app::stored::kChannelPostsBackfilled.key).toBool())
              return end();
            self->backfillChannelPosts([self, end](bool ok) {
              if (self && ok)
                app::stored::write(*app::openUserSettings(), app::stored::kChannelPostsBackfilled,
                                   true);
              end();
            });
          });
        });
      });
}

void GroupSync::purgeLegacyGroupChats() {
  bool purged = false;
  for (const store::ChatPtr& chat : context_.storage.chats().allChats()) {
    // Rooms were once named "g_..."; current ids begin with "g-". The old
    // ones answer nothing any more.
    const std::string& kind = chat->kindRaw();
    if ((kind != "group" && kind != "channel") || !chat->peerKandroId().starts_with("g_")) continue;
    if (context_.avatars.remove) context_.avatars.remove(chat->peerKandroId());
    // A failed message delete is logged by the store; the chat goes anyway.
    (void)context_.storage.deleteChat(chat);
    purged = true;
  }
  if (!purged) return;
  context_.storage.saveChanges();
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
}

void GroupSync::loadInfo(const std::vector<std::string>& roomIds, std::function<void()> done) {
  infoChunks(roomIds, 0, std::move(done));
}

void GroupSync::infoChunks(std::vector<std::string> rooms, std::size_t from,
                           std::function<void()> done) {
  if (from >= rooms.size()) {
    if (done) done();
    return;
  }
  const std::size_t end = std::min(rooms.size(), from + kInfoChunk);
  app::GroupOpPayload request("info", std::nullopt);
  request.rooms = std::vector<std::string>(rooms.begin() + static_cast<std::ptrdiff_t>(from),
                                           rooms.begin() + static_cast<std::ptrdiff_t>(end));
  QPointer<GroupSync> self(this);
  groups_.channel().send(
      request, [self, rooms = std::move(rooms), end, done](app::GroupOpPayload reply) mutable {
        if (!self) {
          if (done) done();
          return;
        }
        if (!reply.succeeded()) {
          self->context_.log("info failed: " + reply.error.value_or(std::string()));
          if (done) done();
          return;
        }
        for (const app::GroupInfoWire& info :
             reply.groups.value_or(std::vector<app::GroupInfoWire>{})) {
          if (self->context_.storage.chats().chat(info.roomId))
            self->applyInfo(info, /*fromList=*/false);
        }
        self->context_.storage.saveChanges();
        if (self->context_.hooks.onChatsChanged) self->context_.hooks.onChatsChanged();
        self->infoChunks(std::move(rooms), end, std::move(done));
      });
}

void GroupSync::applyInfo(const app::GroupInfoWire& info, bool fromList) {
  store::ChatPtr chat = context_.storage.chats().chat(info.roomId);
  if (!chat) return;
  // Settings changes held until the owner was known happened before these
  // details were read: they are handled first, against the chat as it was.
  const bool historyFirst = groups_.events().settleHeld(*chat, info, fromList);
  const bool clearMissing = !fromList;
  if (auto kind = listedKind(info.type)) chat->setKindRaw(*info.type);
  if (info.role && !info.role->empty()) {
    chat->setGroupRole(info.role);
    chat->setGroupState(std::nullopt);
  }
  if (info.name && !info.name->empty()) chat->setTitle(*info.name);
  if (info.desc) {
    chat->setGroupDesc(info.desc);
  } else if (clearMissing) {
    chat->setGroupDesc(std::nullopt);
  }
  if (info.members) {
    chat->setGroupMembers(info.members);
  } else if (clearMissing) {
    chat->setGroupMembers(std::int64_t{0});
  }
  if (info.owner && !info.owner->empty()) chat->setGroupOwner(info.owner);
  if (info.notify) {
    applyNotify(*chat, *info.notify);
  } else if (clearMissing) {
    applyNotify(*chat, false);
  }
  if (info.access && !info.access->empty()) chat->setGroupAccess(info.access);
  if (info.addBy && !info.addBy->empty()) chat->setGroupAddBy(info.addBy);
  if (info.forward && !info.forward->empty()) chat->setGroupForward(info.forward);
  if (info.avatar && context_.avatars.apply)
    context_.avatars.apply(info.roomId, info.avatar, std::nullopt);
  if (info.e2e == std::optional<bool>(true)) {
    groups_.encryption().noteEncrypted(info.roomId);
  }
  if (info.card) {
    if (auto client = context_.client.lock()) {
      if (auto view = client->groups().openGroupCard(info.roomId, *info.card, std::nullopt)) {
        groups_.encryption().noteCard(info.roomId, *info.card);
        chat->setTitle(view->name);
        chat->setGroupDesc(view->desc.empty() ? std::nullopt : std::optional(view->desc));
        groups_.applyCardAvatar(info.roomId, *view, info.avatar);
      }
    }
  } else if (info.e2e == std::optional<bool>(true)) {
    wantInfo(info.roomId);
  }
  groups_.encryption().refreshSealedState(*chat);
  if (historyFirst) {
    QPointer<GroupSync> self(this);
    const std::string room = info.roomId;
    loadHistory(room, [self, room](bool) {
      if (self) self->groups_.events().releaseHeldAfterHistory(room);
    });
  }
}

void GroupSync::endRefresh() {
  syncing_ = false;
  // A settings change held for its owner while the refresh ran asked for no
  // details then (the refresh was reading them): ask now for the rooms whose
  // details did not come after it.
  for (const std::string& room : groups_.events().heldRooms()) wantInfo(room);
}

void GroupSync::wantInfo(const std::string& room) {
  if (syncing_ || infoWanted_.count(room) > 0) return;
  infoWanted_.insert(room);
  QPointer<GroupSync> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, room] {
        if (!self) return;
        self->loadInfo({room}, [self, room] {
          if (!self) return;
          self->infoWanted_.erase(room);
          store::ChatPtr chat = self->context_.storage.chats().chat(room);
          if (chat && !chat->cursorStream()) self->loadHistory(room, {});
        });
      },
      Qt::QueuedConnection);
}

void GroupSync::sync(std::function<void()> done) { syncPass(1, std::move(done)); }

void GroupSync::syncPass(int pass, std::function<void()> done) {
  app::GroupOpPayload request("sync", std::nullopt);
  std::map<std::string, app::GroupCursor> cursors;
  for (const store::ChatPtr& chat : context_.storage.chats().allChats()) {
    if (!isRoomChat(*chat) || chat->groupState()) continue;
    app::GroupCursor cursor;
    if (chat->cursorSeq().value_or(0) > 0 && chat->cursorStream()) {
      cursor.seq = static_cast<std::uint64_t>(*chat->cursorSeq());
      cursor.streamCreated = *chat->cursorStream();
    }
    cursors.emplace(chat->peerKandroId(), cursor);
  }
  request.cursors = std::move(cursors);
  QPointer<GroupSync> self(this);
  groups_.channel().send(request, [self, pass, done](app::GroupOpPayload reply) {
    auto finish = [done] {
      if (done) done();
    };
    if (!self) return finish();
    if (!reply.succeeded()) {
      self->context_.log("sync failed: " + reply.error.value_or(std::string()));
      return finish();
    }
    for (const auto& [room, stamp] :
         reply.streams.value_or(std::map<std::string, std::int64_t>{})) {
      store::ChatPtr chat = self->context_.storage.chats().chat(room);
      if (!chat) continue;
      if (chat->cursorStream() && *chat->cursorStream() != stamp) {
        chat->setCursorSeq(std::nullopt);
        chat->setHistoryBefore(std::nullopt);
        chat->setHistoryDone(std::nullopt);
      }
      chat->setCursorStream(stamp);
    }
    self->applyGoneRooms(reply.gone.value_or(std::vector<std::string>{}),
                         reply.deleted.value_or(std::vector<std::string>{}));
    self->context_.storage.saveChanges();
    // The rooms behind, one history page each, one after the other.
    auto behind = std::make_shared<std::vector<std::string>>(
        reply.behind.value_or(std::vector<std::string>{}));
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    const bool more = reply.more.value_or(false);
    *next = [self, behind, next, pass, more, finish](std::size_t i) {
      if (!self) return finish();
      while (i < behind->size() && !self->context_.storage.chats().chat((*behind)[i])) ++i;
      if (i < behind->size()) {
        store::ChatPtr chat = self->context_.storage.chats().chat((*behind)[i]);
        chat->setHistoryBefore(std::nullopt);
        chat->setHistoryDone(std::nullopt);
        self->loadHistory((*behind)[i], [next, i](bool) { (*next)(i + 1); });
        return;
      }
      if (self->context_.hooks.onChatsChanged) self->context_.hooks.onChatsChanged();
      if (more && pass < kSyncPasses) {
        self->syncPass(pass + 1, finish);
      } else {
        finish();
      }
      *next = nullptr;  // ends the cycle between the step and itself
    };
    (*next)(0);
  });
}

void GroupSync::applyGoneRooms(const std::vector<std::string>& gone,
                               const std::vector<std::string>& deleted) {
  for (const std::string& room : gone) {
    store::ChatPtr chat = context_.storage.chats().chat(room);
    if (!chat) continue;
    if (std::find(deleted.begin(), deleted.end(), room) != deleted.end()) {
      if (chat->groupState() != std::optional<std::string>("deleted")) replayDeletion(room);
    } else if (!chat->groupState()) {
      chat->setGroupState(std::string("left"));
      chat->setGroupRole(std::nullopt);
    }
  }
}

void GroupSync::replayDeletion(const std::string& room) {
  // Built as a record, so that a room id with quotes or backslashes stays one
  // text and cannot add members of its own.
  const nlohmann::json notice = {
      {"type", "event"},
      {"room", room},
      {"sender", room},
      {"message_id", "ge:" + room + ":group_deleted"},
      {"ts", static_cast<std::int64_t>(store::secondsSince1970(context_.clock.now()) * 1000.0)},
      {"kind", "group_deleted"},
      {"body", nlohmann::json::object()}};
  auto decoded =
      app::decodeGroupNotice(notice.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (decoded.ok()) groups_.events().handle(*decoded);
}

void GroupSync::backfillChannelPosts(std::function<void(bool)> done) {
  std::vector<std::string> rooms;
  for (const store::ChatPtr& chat : context_.storage.chats().allChats()) {
    if (chat->kindRaw() == "channel" && !chat->groupState()) rooms.push_back(chat->peerKandroId());
  }
  auto ok = std::make_shared<bool>(true);
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  QPointer<GroupSync> self(this);
  *next = [self, rooms = std::move(rooms), ok, next, done](std::size_t i) {
    if (!self || i >= rooms.size()) {
      const bool result = self && *ok;
      auto finish = done;
      *next = nullptr;  // ends the cycle; this step's captures are gone from here on
      if (finish) finish(result);
      return;
    }
    store::ChatPtr chat = self->context_.storage.chats().chat(rooms[i]);
    if (!chat) return (*next)(i + 1);
    // Paged in again from the newest end.
    chat->setHistoryBefore(std::nullopt);
    chat->setHistoryDone(std::nullopt);
    self->loadHistory(rooms[i], [self, room = rooms[i], ok, next, i](bool) {
      if (!self) return (*next)(i + 1);
      store::ChatPtr paged = self->context_.storage.chats().chat(room);
      if (paged && !paged->historyBefore() && !paged->historyDone()) *ok = false;
      (*next)(i + 1);
    });
  };
  (*next)(0);
}

void GroupSync::loadHistory(const std::string& roomId, std::function<void(bool)> done) {
  auto finish = [done](bool more) {
    if (done) done(more);
  };
  store::ChatPtr chat = context_.storage.chats().chat(roomId);
  if (!chat || chat->kind() == store::ChatKind::direct || chat->historyDone() == true ||
      pagingHistory_.count(roomId) > 0) {
    return finish(false);
  }
  app::GroupOpPayload request("history", roomId);
  request.limit = kHistoryPage;
  if (chat->historyBefore()) {
    if (auto before = app::decodeGroupCursor(*chat->historyBefore()); before.ok()) {
      request.before = *before;
    }
  }
  pagingHistory_.insert(roomId);
  pagedFrom_[roomId] = chat->cursorSeq().value_or(0);
  QPointer<GroupSync> self(this);
  groups_.channel().send(request, [self, roomId, finish](app::GroupOpPayload reply) {
    if (!self) return finish(false);
    self->pagingHistory_.erase(roomId);
    self->pagedFrom_.erase(roomId);
    if (self->infoAfterPage_.erase(roomId) > 0) self->wantInfo(roomId);
    if (auto live = self->recountAfterPage_.extract(roomId)) {
      store::ChatPtr paged = self->context_.storage.chats().chat(roomId);
      for (const std::string& id : live.mapped()) {
        if (paged && self->context_.storage.messages().message(paged->id(), id))
          self->groups_.reactions().want(roomId, id, true);
      }
    }
    if (!reply.succeeded()) {
      self->context_.log("history of " + roomId +
                         " failed: " + reply.error.value_or(std::string()));
      return finish(false);
    }
    store::ChatPtr chat = self->context_.storage.chats().chat(roomId);
    if (!chat) return finish(false);
    if (reply.streams) {
      if (auto it = reply.streams->find(roomId); it != reply.streams->end()) {
        chat->setCursorStream(it->second);
      }
    }
    if (reply.before) chat->setHistoryBefore(app::encodeGroupCursor(*reply.before));
    const bool more = reply.more.value_or(false);
    if (!more) chat->setHistoryDone(true);
    self->context_.storage.saveChanges();
    finish(more);
  });
}

}  // namespace kandro::groups
