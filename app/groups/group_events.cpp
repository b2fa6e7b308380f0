// GroupService: group events (membership, roles, owner, settings, deletion,
// moderation) change the stored chat once per sequence number and leave one
// system line per wire id.
#include <algorithm>
#include <limits>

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

}  // namespace

bool GroupService::eventAllowed(const std::string& kind, const store::Chat& chat,
                                const std::string& sender) const {
  if (ids::isGroupId(sender)) return true;
  const auto& owner = chat.groupOwner();
  const bool fromOwner = owner && *owner == sender;
  if (kind == "role_changed" || kind == "owner_changed") return !owner || fromOwner;
  if (kind == "group_deleted") return fromOwner;
  if (kind == "meta_changed") {
    if (fromOwner ||
        (sender == selfId() && chat.groupRole() == std::optional<std::string>("admin"))) {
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

bool GroupService::holdUntilOwnerKnown(const store::Chat& chat, const app::GroupNotice& n,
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
  if (!behindHeld) wantInfo(room);
  return true;
}

void GroupService::releaseHeldForOwner(const std::string& room) {
  auto it = heldForOwner_.find(room);
  if (it == heldForOwner_.end()) return;
  std::vector<app::GroupNotice> held = std::move(it->second);
  heldForOwner_.erase(it);
  // Each change names the group as it stands; its name is a new one only
  // when it differs from the one before it. Read here, so that a change
  // made old by later events (a text) does not report the name it kept.
  store::ChatPtr chat = storage_.chat(room);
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
    handleEvent(n);
  }
}

void GroupService::releaseHeldAfterHistory(const std::string& room) {
  auto entry = heldInfo_.extract(room);
  if (!entry) return;
  const HeldInfo& kept = entry.mapped();
  store::ChatPtr chat = storage_.chat(room);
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
  for (const store::MessagePtr& m : storage_.messages(chat->id(), std::nullopt, 200)) {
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
  if (storage_.chat(room)) applyInfo(kept.info, /*fromList=*/false);
  storage_.saveChanges();
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
}

void GroupService::handleGroupEvent(const std::string& kind, store::Chat& chat,
                                    const app::GroupNotice& notice, const std::string& sender,
                                    store::Date date) {
  if (!notice.messageId) return;
  if (!eventAllowed(kind, chat, sender)) {
    log("event dropped: " + kind + " from " + sender);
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
    noteEncrypted(room);
    std::optional<app::GroupCardView> view;
    if (auto client = client_.lock())
      view = client->groups().openGroupCard(room, *body->card, std::nullopt);
    if (view) {
      cardRead_.insert(room);
      sealedCards_[room] = *body->card;
      body->name = view->name;
      body->desc = view->desc;
      applyCardAvatar(room, *view, body->avatar);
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
    const std::int64_t seen = avatarStore_ ? avatarStore_->eventRev(room) : 0;
    if ((avatar ? avatar->rev : 0) == seen) body->avatar.reset();
  }
  const bool wasIn = chat.groupState() != std::optional<std::string>("left");
  if (isNew) {
    applyGroupEvent(kind, chat, body, sender);
    refreshSealedState(chat);
  }
  // A channel's subscribers hear of no one else coming or going, but of
  // their own removal they do: the user no longer counts among them.
  const bool tookMeOut =
      kind == "member_removed" && wasIn && chat.groupState() == std::optional<std::string>("left");
  if (settings) {
    if (!cardAvatarApplied && avatar && avatars_.apply) avatars_.apply(room, avatar, std::nullopt);
    if (avatarStore_) avatarStore_->recordEventRev(room, avatar ? avatar->rev : 0);
  }

  if (!notice.replay.value_or(false) && chat.groupMembers() &&
      chat.kind() == store::ChatKind::group) {
    if (kind == "member_added") {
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
    if (pagingHistory_.count(room) == 0) {
      wantInfo(room);
    } else if (auto from = pagedFrom_.find(room);
               from != pagedFrom_.end() && static_cast<std::int64_t>(seq) > from->second) {
      infoAfterPage_.insert(room);
    }
  }

  if (seq != 0 || kind == "group_deleted") {
    if (!storage_.message(chat.id(), *notice.messageId)) {
      auto line = store::KandroChatMessage::make(
          store::Uuid::random(), chat.id(), store::KandroChatMessage::MessageKind::system, sender,
          false, store::KandroChatMessage::FileState::idle, date);
      line->setBody(body ? std::optional(app::encodeGroupEventBody(*body)) : notice.body);
      line->setMessageId(*notice.messageId);
      line->setSystemKind(kind);
      if (seq != 0) line->setSeq(static_cast<std::int64_t>(seq));
      storage_.context().insert(line);
      if (!chat.lastMessageAt() || *chat.lastMessageAt() < date) chat.setLastMessageAt(date);
    }
  }
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
}

void GroupService::applyGroupEvent(const std::string& kind, store::Chat& chat,
                                   const std::optional<app::GroupEventBody>& body,
                                   const std::string& sender) {
  const std::string me = selfId();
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
