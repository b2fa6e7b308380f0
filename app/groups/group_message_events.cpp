// GroupMessages: edits, votes, reactions, hidden and shown posts, and
// deletions of messages already sent in a group or channel.
//
// Who may do what is decided from what this device knows of the sender: the
// own role, the owner, and the roles of "members" replies and accepted role
// events. The role a sender writes into an event is never believed, and
// "local" (this device's own deletions) is never taken from the wire.
#include <algorithm>

#include <QPointer>

#include "app/client/callback_payloads.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_messages.h"
#include "app/groups/group_service.h"
#include "app/store/text_entity_json.h"

namespace kandro::groups {
namespace {

bool manages(const std::optional<std::string>& role) { return role == "owner" || role == "admin"; }

}  // namespace

void GroupMessages::recountLater(const store::Chat& chat, const std::string& messageId,
                                 const app::GroupNotice& notice) {
  // What history paging brings is asked for when its rows are shown.
  const std::string room = chat.peerKandroId();
  if (notice.replay.value_or(false)) return;
  if (!context_.storage.messages().message(chat.id(), messageId)) return;
  if (groups_.sync().pagingHistory().count(room) > 0) {
    const std::int64_t mark = groups_.sync().pagedFrom(room).value_or(0);
    if (notice.seq && static_cast<std::int64_t>(*notice.seq) > mark) {
      groups_.sync().recountAfterPage(room, messageId);
    }
    return;
  }
  groups_.reactions().want(room, messageId, true);
}

void GroupMessages::handleMessageEvent(const std::string& kind, store::Chat& chat,
                                       const app::GroupNotice& notice, const std::string& sender,
                                       store::Date at) {
  if (!notice.messageId || !notice.body) return;
  auto decoded = app::decodeMessageEventBody(*notice.body);
  if (!decoded.ok()) return;
  const app::MessageEventPayload::Body& body = *decoded;
  const std::string room = chat.peerKandroId();
  const std::string me = context_.selfId();
  const std::string& eventId = *notice.messageId;
  const bool channel = chat.kind() == store::ChatKind::channel;
  const std::optional<std::string> senderRole = groups_.events().knownRole(chat, sender);
  auto event = [&](const std::string& target, std::optional<std::string> text,
                   std::optional<std::string> emoji, bool remove) {
    return store::MessageEvent::make(room, eventId, target, sender, kind, std::move(text),
                                     std::move(emoji), remove, at);
  };

  if (kind == "edit") {
    if (!body.edit || body.edit->messageId.empty()) return;
    const auto& edit = *body.edit;
    // In a group the store applies only the author's edits; in a channel
    // only those who run it may edit.
    if (channel && !manages(senderRole)) return;
    auto row = event(edit.messageId, edit.text, std::nullopt, false);
    if (edit.entities && !edit.entities->empty()) {
      row->setEntitiesJSON(store::encodeTextEntities(*edit.entities));
    }
    if (channel && edit.media) {
      // The media records as they came (they decoded above).
      const nlohmann::json raw = kandro::json::parse(*notice.body, app::kCallbackDocumentLimits)
                                     .value_or(nlohmann::json());
      row->setMediaJSON(
          raw["edit"]["media"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (!context_.storage.events().insertEventIfNew(row)) return;
    store::MessagePtr target = context_.storage.messages().message(chat.id(), edit.messageId);
    if (!target) return;
    if (context_.storage.events().applyStoredEvents(*target, me) && row->mediaJSON() &&
        groups_.sync().pagingHistory().count(room) == 0 && context_.hooks.onMediaArrived) {
      context_.hooks.onMediaArrived(target);
    }
  } else if (kind == "vote") {
    if (!body.vote || body.vote->messageId.empty()) return;
    if (body.vote->open != true) return recountLater(chat, body.vote->messageId, notice);
    const nlohmann::json options(body.vote->options.value_or(std::vector<int64_t>{}));
    context_.storage.events().insertEventIfNew(
        event(body.vote->messageId, options.dump(), std::nullopt, false));
  } else if (kind == "reaction") {
    if (!body.reaction || body.reaction->messageId.empty() || body.reaction->emoji.empty()) return;
    const auto& r = *body.reaction;
    if (!context_.storage.events().insertEventIfNew(
            event(r.messageId, std::nullopt, r.emoji, r.remove.value_or(false)))) {
      return;
    }
    if (channel) recountLater(chat, r.messageId, notice);
    store::MessagePtr target = context_.storage.messages().message(chat.id(), r.messageId);
    if (!target || !target->isOutgoing() || sender == me || r.remove.value_or(false)) return;
    if (groups_.sync().pagingHistory().count(room) > 0 ||
        (context_.hooks.isOnScreen && context_.hooks.isOnScreen(chat)))
      return;
    chat.setUnreadCount(chat.unreadCount() + 1);
    if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
  } else if (kind == "hidden" || kind == "shown") {
    const auto& member = kind == "hidden" ? body.hidden : body.shown;
    if (!member || member->messageId.empty() || !manages(senderRole)) return;
    if (!context_.storage.events().insertEventIfNew(
            event(member->messageId, std::nullopt, std::nullopt, false))) {
      return;
    }
    if (kind == "shown" && !context_.storage.messages().message(chat.id(), member->messageId)) {
      app::GroupOpPayload post("post", room);
      post.messageId = member->messageId;
      QPointer<GroupMessages> self(this);
      QMetaObject::invokeMethod(
          this,
          [self, post] {
            if (self) self->groups_.channel().send(post, [](app::GroupOpPayload) {});
          },
          Qt::QueuedConnection);
    }
  } else if (kind == "delete") {
    if (!body.deleteEvent || body.deleteEvent->messageId.empty()) return;
    const std::string& targetId = body.deleteEvent->messageId;
    // The role that counts is the one known here; a manager's deletion is
    // recorded with it, anyone else's with none.
    const std::optional<std::string> role = manages(senderRole) ? senderRole : std::nullopt;
    store::MessagePtr target = context_.storage.messages().message(chat.id(), targetId);
    if (!target) {
      context_.storage.events().insertEventIfNew(event(targetId, role, std::nullopt, false));
      return;
    }
    const std::string author = target->isOutgoing() ? me : target->senderKandroId();
    if (!store::StoredEvents::deletionCounts(sender, role, author)) return;
    if (chat.unreadCount() > 0 && !target->isOutgoing()) {
      std::int64_t left = chat.unreadCount();
      for (const store::MessagePtr& m :
           context_.storage.messages().messages(chat.id(), std::nullopt, 200)) {
        if (left == 0) break;
        if (m->isOutgoing() || m->kind() == store::KandroChatMessage::MessageKind::system) continue;
        --left;
        if (m->id() == target->id()) {
          chat.setUnreadCount(chat.unreadCount() - 1);
          break;
        }
      }
    }
    context_.storage.messages().deleteMessage(target, room, sender, role, eventId);
    if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
  }
}

}  // namespace kandro::groups
