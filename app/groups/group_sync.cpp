// GroupService: the list refresh, group details, the sync of missed events
// and history pages. Each step is one request through the operation channel;
// a failed step is logged and ends only itself.
#include <algorithm>
#include <utility>

#include <QPointer>
#include <QSettings>

#include "app/client/app_paths.h"
#include "app/client/kandro_client.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service.h"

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

bool isRoomChat(const store::Chat& chat) {
  return chat.kind() == store::ChatKind::group || chat.kind() == store::ChatKind::channel;
}

}  // namespace

void GroupService::refreshList(std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  auto client = client_.lock();
  if ((!sink_ && (!client || !client->groups().groupsSupported())) || syncing_) return finish();
  syncing_ = true;
  purgeLegacyGroupChats();
  QPointer<GroupService> self(this);
  send(app::GroupOpPayload("list", std::nullopt), [self, finish](app::GroupOpPayload reply) {
    if (!self) return finish();
    if (!reply.succeeded()) {
      self->log("list failed: " + reply.error.value_or(std::string()));
      self->endRefresh();
      return finish();
    }
    std::vector<std::string> rooms;
    for (const app::GroupInfoWire& info :
         reply.groups.value_or(std::vector<app::GroupInfoWire>{})) {
      if (!self->storage_.ensureRoomChat(info.roomId, listedKind(info.type))) continue;
      self->applyInfo(info, /*fromList=*/true);
      rooms.push_back(info.roomId);
    }
    self->storage_.saveChanges();
    if (self->hooks_.onChatsChanged) self->hooks_.onChatsChanged();
    self->loadInfo(rooms, [self, finish] {
      if (!self) return finish();
      self->sync([self, finish] {
        if (!self) return finish();
        auto end = [self, finish] {
          if (self) self->endRefresh();
          finish();
        };
        if (app::openUserSettings()->value(kChannelPostsBackfilledKey).toBool()) return end();
        self->backfillChannelPosts([self, end](bool ok) {
          if (self && ok) app::openUserSettings()->setValue(kChannelPostsBackfilledKey, true);
          end();
        });
      });
    });
  });
}

void GroupService::purgeLegacyGroupChats() {
  bool purged = false;
  for (const store::ChatPtr& chat : storage_.allChats()) {
    // Rooms were once named "g_..."; current ids begin with "g-". The old
    // ones answer nothing any more.
    const std::string& kind = chat->kindRaw();
    if ((kind != "group" && kind != "channel") || !chat->peerKandroId().starts_with("g_")) continue;
    if (avatars_.remove) avatars_.remove(chat->peerKandroId());
    // A failed message delete is logged by the store; the chat goes anyway.
    (void)storage_.deleteChat(chat);
    purged = true;
  }
  if (!purged) return;
  storage_.saveChanges();
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
}

void GroupService::loadInfo(const std::vector<std::string>& roomIds, std::function<void()> done) {
  infoChunks(roomIds, 0, std::move(done));
}

void GroupService::infoChunks(std::vector<std::string> rooms, std::size_t from,
                              std::function<void()> done) {
  if (from >= rooms.size()) {
    if (done) done();
    return;
  }
  const std::size_t end = std::min(rooms.size(), from + kInfoChunk);
  app::GroupOpPayload request("info", std::nullopt);
  request.rooms = std::vector<std::string>(rooms.begin() + static_cast<std::ptrdiff_t>(from),
                                           rooms.begin() + static_cast<std::ptrdiff_t>(end));
  QPointer<GroupService> self(this);
  send(request, [self, rooms = std::move(rooms), end, done](app::GroupOpPayload reply) mutable {
    if (!self) {
      if (done) done();
      return;
    }
    if (!reply.succeeded()) {
      self->log("info failed: " + reply.error.value_or(std::string()));
      if (done) done();
      return;
    }
    for (const app::GroupInfoWire& info :
         reply.groups.value_or(std::vector<app::GroupInfoWire>{})) {
      if (self->storage_.chat(info.roomId)) self->applyInfo(info, /*fromList=*/false);
    }
    self->storage_.saveChanges();
    if (self->hooks_.onChatsChanged) self->hooks_.onChatsChanged();
    self->infoChunks(std::move(rooms), end, std::move(done));
  });
}

void GroupService::applyCardAvatar(const std::string& room, const app::GroupCardView& card,
                                   const std::optional<app::GroupAvatarWire>& avatar) {
  if (card.avatarRev != 0 || !avatars_.apply) return;
  app::GroupAvatarWire applied;
  applied.rev = avatar ? avatar->rev : (avatarStore_ ? avatarStore_->rev(room) : 0);
  if (card.emoji && !card.emoji->empty()) {
    applied.kind = "emoji";
    applied.color = card.color;
    applied.emoji = card.emoji;
  } else if (card.color && !card.color->empty()) {
    applied.kind = "color";
    applied.color = card.color;
  } else if (avatar && avatar->kind == std::optional<std::string>("sealed")) {
    return;
  }
  avatars_.apply(room, applied, std::nullopt);
}

void GroupService::applyInfo(const app::GroupInfoWire& info, bool fromList) {
  store::ChatPtr chat = storage_.chat(info.roomId);
  if (!chat) return;
  // Settings changes held until the owner was known happened before these
  // details were read: they are handled first, against the chat as it was.
  bool historyFirst = false;
  if (info.owner && !info.owner->empty() && heldForOwner_.count(info.roomId) > 0 &&
      heldInfo_.count(info.roomId) == 0) {
    chat->setGroupOwner(info.owner);
    const std::vector<app::GroupNotice>& held = heldForOwner_[info.roomId];
    const bool anyAllowed = std::any_of(held.begin(), held.end(), [&](const app::GroupNotice& n) {
      return eventAllowed("meta_changed", *chat, n.sender.value_or(std::string()));
    });
    if (!fromList && anyAllowed && !knowsItsName(*chat)) {
      // A member added moments before knows no name of the group yet: each
      // change names the group as it stands, and only the history tells
      // whether that was a new name. The changes wait for the room's first
      // history page; the details are shown meanwhile and applied again
      // after them.
      heldInfo_.emplace(info.roomId, HeldInfo{info, chat->title()});
      historyFirst = true;
    } else {
      releaseHeldForOwner(info.roomId);
    }
  }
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
  if (info.avatar && avatars_.apply) avatars_.apply(info.roomId, info.avatar, std::nullopt);
  if (info.e2e == std::optional<bool>(true)) {
    noteEncrypted(info.roomId);
  }
  if (info.card) {
    if (auto client = client_.lock()) {
      if (auto view = client->groups().openGroupCard(info.roomId, *info.card, std::nullopt)) {
        cardRead_.insert(info.roomId);
        sealedCards_[info.roomId] = *info.card;
        chat->setTitle(view->name);
        chat->setGroupDesc(view->desc.empty() ? std::nullopt : std::optional(view->desc));
        applyCardAvatar(info.roomId, *view, info.avatar);
      }
    }
  } else if (info.e2e == std::optional<bool>(true)) {
    wantInfo(info.roomId);
  }
  refreshSealedState(*chat);
  if (historyFirst) {
    QPointer<GroupService> self(this);
    const std::string room = info.roomId;
    loadHistory(room, [self, room](bool) {
      if (self) self->releaseHeldAfterHistory(room);
    });
  }
}

void GroupService::refreshSealedState(store::Chat& chat) {
  const std::string& room = chat.peerKandroId();
  if (!isRoomChat(chat) || !isEncrypted(room)) return;
  const bool named = cardRead_.count(room) > 0 || (!chat.title().empty() && chat.title() != room);
  if (!chat.groupState() && !named) {
    chat.setGroupState(std::string("sealed"));
  } else if (chat.groupState() == std::optional<std::string>("sealed") && named) {
    chat.setGroupState(std::nullopt);
  }
}

bool GroupService::knowsItsName(const store::Chat& chat) const {
  const std::string& title = chat.title();
  return !title.empty() && title != chat.peerKandroId() && title != storage_.localized("Group") &&
         title != storage_.localized("Channel");
}

void GroupService::endRefresh() {
  syncing_ = false;
  // A settings change held for its owner while the refresh ran asked for no
  // details then (the refresh was reading them): ask now for the rooms whose
  // details did not come after it.
  std::vector<std::string> held;
  for (const auto& entry : heldForOwner_) held.push_back(entry.first);
  for (const std::string& room : held) wantInfo(room);
}

void GroupService::wantInfo(const std::string& room) {
  if (syncing_ || infoWanted_.count(room) > 0) return;
  infoWanted_.insert(room);
  QPointer<GroupService> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, room] {
        if (!self) return;
        self->loadInfo({room}, [self, room] {
          if (!self) return;
          self->infoWanted_.erase(room);
          store::ChatPtr chat = self->storage_.chat(room);
          if (chat && !chat->cursorStream()) self->loadHistory(room, {});
        });
      },
      Qt::QueuedConnection);
}

void GroupService::sync(std::function<void()> done) { syncPass(1, std::move(done)); }

void GroupService::syncPass(int pass, std::function<void()> done) {
  app::GroupOpPayload request("sync", std::nullopt);
  std::map<std::string, app::GroupCursor> cursors;
  for (const store::ChatPtr& chat : storage_.allChats()) {
    if (!isRoomChat(*chat) || chat->groupState()) continue;
    app::GroupCursor cursor;
    if (chat->cursorSeq().value_or(0) > 0 && chat->cursorStream()) {
      cursor.seq = static_cast<std::uint64_t>(*chat->cursorSeq());
      cursor.streamCreated = *chat->cursorStream();
    }
    cursors.emplace(chat->peerKandroId(), cursor);
  }
  request.cursors = std::move(cursors);
  QPointer<GroupService> self(this);
  send(request, [self, pass, done](app::GroupOpPayload reply) {
    auto finish = [done] {
      if (done) done();
    };
    if (!self) return finish();
    if (!reply.succeeded()) {
      self->log("sync failed: " + reply.error.value_or(std::string()));
      return finish();
    }
    for (const auto& [room, stamp] :
         reply.streams.value_or(std::map<std::string, std::int64_t>{})) {
      store::ChatPtr chat = self->storage_.chat(room);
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
    self->storage_.saveChanges();
    // The rooms behind, one history page each, one after the other.
    auto behind = std::make_shared<std::vector<std::string>>(
        reply.behind.value_or(std::vector<std::string>{}));
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    const bool more = reply.more.value_or(false);
    *next = [self, behind, next, pass, more, finish](std::size_t i) {
      if (!self) return finish();
      while (i < behind->size() && !self->storage_.chat((*behind)[i])) ++i;
      if (i < behind->size()) {
        store::ChatPtr chat = self->storage_.chat((*behind)[i]);
        chat->setHistoryBefore(std::nullopt);
        chat->setHistoryDone(std::nullopt);
        self->loadHistory((*behind)[i], [next, i](bool) { (*next)(i + 1); });
        return;
      }
      if (self->hooks_.onChatsChanged) self->hooks_.onChatsChanged();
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

void GroupService::applyGoneRooms(const std::vector<std::string>& gone,
                                  const std::vector<std::string>& deleted) {
  for (const std::string& room : gone) {
    store::ChatPtr chat = storage_.chat(room);
    if (!chat) continue;
    if (std::find(deleted.begin(), deleted.end(), room) != deleted.end()) {
      if (chat->groupState() != std::optional<std::string>("deleted")) replayDeletion(room);
    } else if (!chat->groupState()) {
      chat->setGroupState(std::string("left"));
      chat->setGroupRole(std::nullopt);
    }
  }
}

void GroupService::replayDeletion(const std::string& room) {
  // Built as a record, so that a room id with quotes or backslashes stays one
  // text and cannot add members of its own.
  const nlohmann::json notice = {
      {"type", "event"},
      {"room", room},
      {"sender", room},
      {"message_id", "ge:" + room + ":group_deleted"},
      {"ts", static_cast<std::int64_t>(store::secondsSince1970(clock_.now()) * 1000.0)},
      {"kind", "group_deleted"},
      {"body", nlohmann::json::object()}};
  auto decoded =
      app::decodeGroupNotice(notice.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (decoded.ok()) handleEvent(*decoded);
}

void GroupService::backfillChannelPosts(std::function<void(bool)> done) {
  std::vector<std::string> rooms;
  for (const store::ChatPtr& chat : storage_.allChats()) {
    if (chat->kindRaw() == "channel" && !chat->groupState()) rooms.push_back(chat->peerKandroId());
  }
  auto ok = std::make_shared<bool>(true);
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  QPointer<GroupService> self(this);
  *next = [self, rooms = std::move(rooms), ok, next, done](std::size_t i) {
    if (!self || i >= rooms.size()) {
      const bool result = self && *ok;
      auto finish = done;
      *next = nullptr;  // ends the cycle; this step's captures are gone from here on
      if (finish) finish(result);
      return;
    }
    store::ChatPtr chat = self->storage_.chat(rooms[i]);
    if (!chat) return (*next)(i + 1);
    // Paged in again from the newest end.
    chat->setHistoryBefore(std::nullopt);
    chat->setHistoryDone(std::nullopt);
    self->loadHistory(rooms[i], [self, room = rooms[i], ok, next, i](bool) {
      if (!self) return (*next)(i + 1);
      store::ChatPtr paged = self->storage_.chat(room);
      if (paged && !paged->historyBefore() && !paged->historyDone()) *ok = false;
      (*next)(i + 1);
    });
  };
  (*next)(0);
}

void GroupService::loadHistory(const std::string& roomId, std::function<void(bool)> done) {
  auto finish = [done](bool more) {
    if (done) done(more);
  };
  store::ChatPtr chat = storage_.chat(roomId);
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
  QPointer<GroupService> self(this);
  send(request, [self, roomId, finish](app::GroupOpPayload reply) {
    if (!self) return finish(false);
    self->pagingHistory_.erase(roomId);
    self->pagedFrom_.erase(roomId);
    if (self->infoAfterPage_.erase(roomId) > 0) self->wantInfo(roomId);
    if (auto live = self->recountAfterPage_.extract(roomId)) {
      store::ChatPtr paged = self->storage_.chat(roomId);
      for (const std::string& id : live.mapped()) {
        if (paged && self->storage_.message(paged->id(), id))
          self->reactions_->want(roomId, id, true);
      }
    }
    if (!reply.succeeded()) {
      self->log("history of " + roomId + " failed: " + reply.error.value_or(std::string()));
      return finish(false);
    }
    store::ChatPtr chat = self->storage_.chat(roomId);
    if (!chat) return finish(false);
    if (reply.streams) {
      if (auto it = reply.streams->find(roomId); it != reply.streams->end()) {
        chat->setCursorStream(it->second);
      }
    }
    if (reply.before) chat->setHistoryBefore(app::encodeGroupCursor(*reply.before));
    const bool more = reply.more.value_or(false);
    if (!more) chat->setHistoryDone(true);
    {
      store::StoreChanges::Announced announced(self->storage_.announcements());
      self->storage_.saveChanges();
    }
    finish(more);
  });
}

}  // namespace kandro::groups
