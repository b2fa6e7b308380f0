// GroupEvents: the routing of "event" notices, group events and the
// settings changes held until the room's owner is known.
#include "app/groups/group_events.h"

#include <algorithm>
#include <limits>

#include "app/client/app_notifications.h"
#include "app/client/group_event_line.h"
#include "app/client/kandro_client.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service.h"
#include "internal/ids/group_id.h"

namespace kandro::groups {
namespace {

bool names(const std::optional<app::GroupEventBody>& body, const std::string& user) {
  if (!body || !body->members || user.empty()) return false;
  return std::find(body->members->begin(), body->members->end(), user) != body->members->end();
}

store::Date dateOf(const app::GroupNotice& n, store::Date now) {
  if (!n.ts) return now;
  return store::dateFromSeconds(static_cast<double>(*n.ts) / 1000.0);
}

}  // namespace

GroupEvents::GroupEvents(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

void GroupEvents::handle(const app::GroupNotice& n) {
  if (!n.room || n.room->empty() || !n.messageId || n.messageId->empty()) return;
  // Sequence numbers are stored signed; one beyond that range cannot be a
  // real position and the notice is refused.
  if (n.seq && *n.seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  const std::string kind = n.kind.value_or(std::string());
  const std::string sender = n.sender.value_or(std::string());
  if (kind == "group_deleted") {
    store::ChatPtr stored = context_.storage.chats().chat(*n.room);
    if (!stored) return;
    // The owner's own deletion comes back from the user or the room; a
    // member's message of this kind goes on to the checks of every event,
    // which drop it.
    if (stored->groupRole() == std::optional<std::string>("owner") &&
        (sender == context_.selfId() || eventAllowed(kind, *stored, sender))) {
      deleteOwnRoom(stored);
      return;
    }
  }
  store::ChatPtr chat = context_.storage.chats().ensureRoomChat(*n.room, std::nullopt);
  if (!chat) return;
  if (!chat->groupMembers()) groups_.sync().wantInfo(*n.room);
  if (holdUntilOwnerKnown(*chat, n, kind, sender)) return;
  const store::Date date = dateOf(n, context_.clock.now());
  const std::uint64_t seq = n.seq.value_or(0);
  const bool replay = n.replay.value_or(false);

  if (app::isGroupEventKind(kind)) {
    handleGroupEvent(kind, *chat, n, sender, date);
  } else if (kind.empty()) {
    groups_.messages().handleText(*chat, n, sender, date, replay);
  } else if (kind == "edit" || kind == "reaction" || kind == "delete" || kind == "vote" ||
             kind == "hidden" || kind == "shown") {
    groups_.messages().handleMessageEvent(kind, *chat, n, sender, date);
  } else if (kind == "media" || kind == "file") {
    groups_.messages().handleMedia(kind, *chat, n, sender, date, replay);
  } else if (kind == "post") {
    if (store::MessagePtr row = groups_.messages().handlePost(*chat, n, sender, date)) {
      groups_.messages().noteActivity(*chat, *row, replay);
      if (groups_.sync().pagingHistory().count(*n.room) == 0 && context_.hooks.onMediaArrived)
        context_.hooks.onMediaArrived(row);
    }
  }
  advanceCursor(*chat, seq);
  if (context_.hooks.onChatChanged) context_.hooks.onChatChanged(chat->id());
}

void GroupEvents::deleteOwnRoom(const store::ChatPtr& chat) {
  const store::Uuid id = chat->id();
  if (context_.avatars.remove) context_.avatars.remove(chat->peerKandroId());
  if (!context_.storage.deleteChat(chat).ok()) return;
  context_.storage.saveChanges();
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
  context_.notices.post([id](app::AppNotifications& bus) {
    emit bus.chatDeleted(QString::fromStdString(id.toString()));
  });
}

std::optional<std::string> GroupEvents::knownRole(const store::Chat& chat,
                                                  const std::string& user) const {
  if (user.empty()) return std::nullopt;
  if (user == context_.selfId()) return chat.groupRole();
  // A notice signed by the room itself comes from the service for the group.
  if (user == chat.peerKandroId()) return std::string("owner");
  if (chat.groupOwner() == std::optional(user)) return std::string("owner");
  auto room = knownRoles_.find(chat.peerKandroId());
  if (room == knownRoles_.end()) return std::nullopt;
  auto it = room->second.find(user);
  if (it == room->second.end()) return std::nullopt;
  return it->second;
}

void GroupEvents::noteMembers(const std::string& room,
                              const std::vector<app::GroupMemberWire>& members) {
  for (const auto& m : members) knownRoles_[room][m.userId] = m.role;
}

bool GroupEvents::settleHeld(store::Chat& chat, const app::GroupInfoWire& info, bool fromList) {
  bool historyFirst = false;
  if (info.owner && !info.owner->empty() && heldForOwner_.count(info.roomId) > 0 &&
      heldInfo_.count(info.roomId) == 0) {
    chat.setGroupOwner(info.owner);
    const std::vector<app::GroupNotice>& held = heldForOwner_[info.roomId];
    const bool anyAllowed = std::any_of(held.begin(), held.end(), [&](const app::GroupNotice& n) {
      return eventAllowed("meta_changed", chat, n.sender.value_or(std::string()));
    });
    if (!fromList && anyAllowed && !knowsItsName(chat)) {
      // A member added moments before knows no name of the group yet: each
      // change names the group as it stands, and only the history tells
      // whether that was a new name. The changes wait for the room's first
      // history page; the details are shown meanwhile and applied again
      // after them.
      heldInfo_.emplace(info.roomId, HeldInfo{info, chat.title()});
      historyFirst = true;
    } else {
      releaseHeldForOwner(info.roomId);
    }
  }
  return historyFirst;
}

bool GroupEvents::knowsItsName(const store::Chat& chat) const {
  const std::string& title = chat.title();
  return !title.empty() && title != chat.peerKandroId() &&
         title != context_.storage.localized("Group") &&
         title != context_.storage.localized("Channel");
}

bool GroupEvents::eventAllowed(const std::string& kind, const store::Chat& chat,
                               const std::string& sender) const {
  if (ids::isGroupId(sender)) return true;
  const auto& owner = chat.groupOwner();
  const bool fromOwner = owner && *owner == sender;
  if (kind == "role_changed" || kind == "owner_changed") return !owner || fromOwner;
  if (kind == "group_deleted") return fromOwner;
  if (kind == "meta_changed") {
    if (fromOwner ||
        (sender == context_.selfId() && chat.groupRole() == std::optional<std::string>("admin"))) {
      return true;
    }
    auto room = knownRoles_.find(chat.peerKandroId());
    if (room == knownRoles_.end()) return false;
    auto role = room->second.find(sender);
    return role != room->second.end() && (role->second == "admin" || role->second == "owner");
  }
  // Membership kinds carry the service's stamp; moderation lines change
  // nothing but the history.
  return true;
}

bool GroupEvents::holdUntilOwnerKnown(const store::Chat& chat, const app::GroupNotice& n,
                                      const std::string& kind, const std::string& sender) {
  if (kind != "meta_changed") return false;
  const std::string& room = chat.peerKandroId();
  // While the held changes wait for the room's history, later ones wait
  // behind them, and those the history page brings again are held already.
  const bool behindHeld = heldInfo_.count(room) > 0;
  if (!behindHeld && (chat.groupOwner() || eventAllowed(kind, chat, sender))) return false;
  constexpr std::size_t kHeldPerRoom = 50;
  std::vector<app::GroupNotice>& held = heldForOwner_[room];
  const bool known = std::any_of(held.begin(), held.end(), [&](const app::GroupNotice& h) {
    return h.messageId == n.messageId && h.seq == n.seq;
  });
  if (!known && held.size() < kHeldPerRoom) held.push_back(n);
  if (!behindHeld) groups_.sync().wantInfo(room);
  return true;
}

std::vector<std::string> GroupEvents::heldRooms() const {
  std::vector<std::string> held;
  for (const auto& entry : heldForOwner_) held.push_back(entry.first);
  return held;
}

void GroupEvents::releaseHeldForOwner(const std::string& room) {
  auto it = heldForOwner_.find(room);
  if (it == heldForOwner_.end()) return;
  std::vector<app::GroupNotice> held = std::move(it->second);
  heldForOwner_.erase(it);
  // Each change names the group as it stands; its name is a new one only
  // when it differs from the one before it. Read here, so that a change
  // made old by later events (a text) does not report the name it kept.
  store::ChatPtr chat = context_.storage.chats().chat(room);
  std::optional<std::string> name;
  if (chat && knowsItsName(*chat)) name = chat->title();
  for (app::GroupNotice& n : held) {
    if (n.body) {
      auto body = app::decodeGroupEventBody(*n.body);
      if (body.ok() && !body->card && body->name && !body->name->empty()) {
        if (body->name == name) {
          body->name.reset();
          n.body = app::encodeGroupEventBody(*body);
        } else {
          name = body->name;
        }
      }
    }
    handle(n);
  }
}

void GroupEvents::releaseHeldAfterHistory(const std::string& room) {
  auto entry = heldInfo_.extract(room);
  if (!entry) return;
  const HeldInfo& kept = entry.mapped();
  store::ChatPtr chat = context_.storage.chats().chat(room);
  auto held = heldForOwner_.find(room);
  if (!chat || held == heldForOwner_.end() || held->second.empty()) {
    heldForOwner_.erase(room);
    return;
  }
  // The name the group had before the first held change: the newest named
  // creation or settings line before it (the history page put them in).
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  for (const app::GroupNotice& n : held->second) first = std::min(first, n.seq.value_or(0));
  std::optional<std::string> before;
  std::int64_t beforeSeq = 0;
  for (const store::MessagePtr& m :
       context_.storage.messages().messages(chat->id(), std::nullopt, 200)) {
    const std::optional<std::string> kind = m->systemKind();
    if (m->kind() != store::KandroChatMessage::MessageKind::system || !m->seq() || !m->body() ||
        (kind != std::optional<std::string>("group_created") &&
         kind != std::optional<std::string>("meta_changed")) ||
        static_cast<std::uint64_t>(*m->seq()) >= first || *m->seq() <= beforeSeq) {
      continue;
    }
    auto body = app::decodeGroupEventBody(*m->body());
    if (!body.ok() || !body->name || body->name->empty()) continue;
    before = *body->name;
    beforeSeq = *m->seq();
  }
  // Against the chat as it was before the details, but for the name.
  chat->setTitle(before.value_or(kept.titleBefore));
  releaseHeldForOwner(room);
  // The details were read after every held change: they have the last word.
  if (context_.storage.chats().chat(room)) groups_.sync().applyInfo(kept.info, /*fromList=*/false);
  context_.storage.saveChanges();
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
}

void GroupEvents::handleGroupEvent(const std::string& kind, store::Chat& chat,
                                   const app::GroupNotice& notice, const std::string& sender,
                                   store::Date date) {
  if (!notice.messageId) return;
  if (!eventAllowed(kind, chat, sender)) {
    context_.log("event dropped: " + kind + " from " + sender);
    return;
  }
  const std::string room = chat.peerKandroId();
  std::optional<app::GroupEventBody> body;
  if (notice.body) {
    if (auto decoded = app::decodeGroupEventBody(*notice.body); decoded.ok()) {
      body = std::move(*decoded);
    }
  }

  bool cardAvatarApplied = false;
  if (body && body->card) {
    groups_.encryption().noteEncrypted(room);
    std::optional<app::GroupCardView> view;
    if (auto client = context_.client.lock())
      view = client->groups().openGroupCard(room, *body->card, std::nullopt);
    if (view) {
      groups_.encryption().noteCard(room, *body->card);
      body->name = view->name;
      body->desc = view->desc;
      groups_.applyCardAvatar(room, *view, body->avatar);
      cardAvatarApplied = view->avatarRev == 0;
    } else {
      body->name = std::nullopt;
      body->desc = chat.groupDesc();
    }
    body->card = std::nullopt;  // the sealed text never reaches the stored line
  }

  const std::uint64_t seq = notice.seq.value_or(0);
  const bool isNew = seq == 0 || chat.cursorSeq().value_or(0) < static_cast<std::int64_t>(seq);
  if (kind == "meta_changed" && isNew && body && body->name == chat.title()) {
    body->name = std::nullopt;
  }
  // The avatar as sent; the stored line leaves out one this room's events
  // already brought.
  const std::optional<app::GroupAvatarWire> avatar = body ? body->avatar : std::nullopt;
  const bool settings = kind == "meta_changed" && isNew;
  if (settings && body) {
    const std::int64_t seen = context_.avatarStore ? context_.avatarStore->eventRev(room) : 0;
    if ((avatar ? avatar->rev : 0) == seen) body->avatar.reset();
  }
  const bool wasIn = chat.groupState() != std::optional<std::string>("left");
  if (isNew) {
    applyGroupEvent(kind, chat, body, sender);
    groups_.encryption().refreshSealedState(chat);
  }
  // A channel's subscribers hear of no one else coming or going, but of
  // their own removal they do: the user no longer counts among them.
  const bool tookMeOut =
      kind == "member_removed" && wasIn && chat.groupState() == std::optional<std::string>("left");
  if (settings) {
    if (!cardAvatarApplied && avatar && context_.avatars.apply)
      context_.avatars.apply(room, avatar, std::nullopt);
    if (context_.avatarStore) context_.avatarStore->recordEventRev(room, avatar ? avatar->rev : 0);
  }

  if (!notice.replay.value_or(false) && chat.groupMembers() &&
      chat.kind() == store::ChatKind::group) {
    if ((kind == "member_added" || kind == "member_removed") &&
        groups_.sync().pagingHistory().count(room) > 0) {
      // A history page brings earlier events as they first went out, and the
      // count already holds them: the service's count is asked for once the
      // page is in, which also holds any live event that came meanwhile.
      groups_.sync().infoAfterPage(room);
    } else if (kind == "member_added" && names(body, context_.selfId())) {
      // The count the user holds came with their own joining (the join's
      // reply already counts them) or is from before they were added back:
      // neither can take the event's members on top; the service's count
      // is asked for instead.
      groups_.sync().wantInfo(room);
    } else if (kind == "member_added") {
      const auto added =
          body && body->members ? static_cast<std::int64_t>(body->members->size()) : 0;
      chat.setGroupMembers(*chat.groupMembers() + added);
    } else if (kind == "member_removed") {
      chat.setGroupMembers(std::max<std::int64_t>(0, *chat.groupMembers() - 1));
    }
  } else if (tookMeOut && chat.groupMembers() && chat.kind() == store::ChatKind::channel) {
    chat.setGroupMembers(std::max<std::int64_t>(0, *chat.groupMembers() - 1));
  } else if (!notice.replay.value_or(false) && !tookMeOut &&
             chat.kind() == store::ChatKind::channel &&
             (kind == "member_added" || kind == "member_removed")) {
    // Subscribers come and go without a count in the event: the service's
    // count is asked for again; while a page is paged in, once it is in when
    // the event is newer than the room's cursor at the page's asking.
    if (groups_.sync().pagingHistory().count(room) == 0) {
      groups_.sync().wantInfo(room);
    } else if (auto from = groups_.sync().pagedFrom(room);
               from && static_cast<std::int64_t>(seq) > *from) {
      groups_.sync().infoAfterPage(room);
    }
  }

  if (seq != 0 || kind == "group_deleted") {
    if (!context_.storage.messages().message(chat.id(), *notice.messageId)) {
      auto line = store::KandroChatMessage::make(
          store::Uuid::random(), chat.id(), store::KandroChatMessage::MessageKind::system, sender,
          false, store::KandroChatMessage::FileState::idle, date);
      line->setBody(body ? std::optional(app::encodeGroupEventBody(*body)) : notice.body);
      line->setMessageId(*notice.messageId);
      line->setSystemKind(kind);
      if (seq != 0) line->setSeq(static_cast<std::int64_t>(seq));
      context_.storage.context().insert(line);
      if (!chat.lastMessageAt() || *chat.lastMessageAt() < date) chat.setLastMessageAt(date);
    }
  }
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
}

void GroupEvents::applyGroupEvent(const std::string& kind, store::Chat& chat,
                                  const std::optional<app::GroupEventBody>& body,
                                  const std::string& sender) {
  const std::string me = context_.selfId();
  const bool aboutMe = names(body, me);
  auto text = [&](const std::optional<std::string> app::GroupEventBody::*field) {
    return body ? (*body).*field : std::optional<std::string>();
  };
  auto nonEmpty = [](const std::optional<std::string>& s) { return s && !s->empty(); };

  if (kind == "group_created") {
    const auto type = text(&app::GroupEventBody::type);
    if (type == std::optional<std::string>("direct") ||
        type == std::optional<std::string>("group") ||
        type == std::optional<std::string>("channel")) {
      chat.setKindRaw(*type);
    }
    if (nonEmpty(text(&app::GroupEventBody::name))) chat.setTitle(*body->name);
    chat.setGroupDesc(text(&app::GroupEventBody::desc));
    const auto owner = text(&app::GroupEventBody::owner);
    if (nonEmpty(owner)) chat.setGroupOwner(owner);
    if ((!me.empty() && sender == me) || (owner && !me.empty() && *owner == me)) {
      chat.setGroupRole(std::string("owner"));
      chat.setGroupState(std::nullopt);
    }
  } else if (kind == "member_added") {
    if (aboutMe) {
      chat.setGroupState(std::nullopt);
      if (!chat.groupRole()) chat.setGroupRole(std::string("member"));
    }
  } else if (kind == "member_removed") {
    if (aboutMe) {
      chat.setGroupState(std::string("left"));
      chat.setGroupRole(std::nullopt);
    }
    if (body && body->members) {
      for (const auto& m : *body->members) knownRoles_[chat.peerKandroId()].erase(m);
    }
  } else if (kind == "role_changed") {
    const auto role = text(&app::GroupEventBody::role);
    if (aboutMe && role) chat.setGroupRole(role);
    if (role && body->members) {
      for (const auto& m : *body->members) knownRoles_[chat.peerKandroId()][m] = *role;
    }
  } else if (kind == "owner_changed") {
    const auto owner = text(&app::GroupEventBody::owner);
    if (owner) {
      chat.setGroupOwner(owner);
      if (!me.empty() && *owner == me) chat.setGroupRole(std::string("owner"));
    }
  } else if (kind == "meta_changed") {
    if (nonEmpty(text(&app::GroupEventBody::name))) chat.setTitle(*body->name);
    chat.setGroupDesc(text(&app::GroupEventBody::desc));
    if (body) {
      if (nonEmpty(body->access)) chat.setGroupAccess(body->access);
      if (nonEmpty(body->addBy)) chat.setGroupAddBy(body->addBy);
      if (nonEmpty(body->forward)) chat.setGroupForward(body->forward);
    }
  } else if (kind == "group_deleted") {
    chat.setGroupState(std::string("deleted"));
    chat.setGroupRole(std::nullopt);
  }
}

}  // namespace kandro::groups
