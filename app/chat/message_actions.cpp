// MessageActions: editing, reactions, deleting messages, clearing chats and forwarding.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/chat/message_actions.h"

#include "app/chat/chat_files.h"
#include "app/chat/reaction_rules.h"
#include "app/chat/shown_messages.h"
#include "app/chat/text_sending.h"
#include "app/store/media_payload.h"
#include "app/store/model_context.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using MessageKind = KandroChatMessage::MessageKind;

std::optional<store::MediaPayload> sealedPayload(const KandroChatMessage& row) {
  if (!row.sealedMediaJSON()) return std::nullopt;
  auto got = store::decodeMediaPayloadText(*row.sealedMediaJSON());
  if (got.ok()) return *got;
  return std::nullopt;
}

std::string upperUuid(const store::Uuid& id) {
  return QString::fromStdString(id.toString()).toUpper().toStdString();
}

}  // namespace

MessageActions::MessageActions(ChatContext context, ShownMessages& shown, TextSending& sending,
                               ChatFiles& files)
    : context_(std::move(context)), shown_(shown), sending_(sending), files_(files) {}

void MessageActions::editMessage(const store::MessagePtr& row, const std::string& text,
                                 const std::optional<std::vector<TextEntity>>& entities,
                                 const QString& peer, bool channelAdmin) {
  const RichTextValue value =
      RichTextValue{QString::fromStdString(text), entities.value_or(std::vector<TextEntity>{})}
          .trimmed();
  const std::string body = value.text.toStdString();
  std::optional<std::string> stored;
  if (!value.entities.empty()) stored = entitiesJSON(value.entities);
  if (body.empty() && row->kind() != MessageKind::media) return;
  if (body == row->body().value_or("") && (!entities || stored == row->entitiesJSON())) {
    return;
  }
  if (!row->canEdit(channelAdmin, store::now())) return;
  if (!row->messageId()) return;

  auto client = context_.sendingClient();
  const bool formatted = entities.has_value();
  const std::string to = peer.toStdString();
  const std::string wireId = *row->messageId();
  const std::string self = session().selfId().toStdString();
  const store::Uuid chatId = row->chatId();
  context_.workers->run<std::optional<std::string>>(
      [client, formatted, to, wireId, body, stored]() -> std::optional<std::string> {
        if (!client) return std::nullopt;
        return formatted
                   ? client->messages().sendFormattedEdit(to, wireId, body, stored.value_or(""))
                   : client->messages().sendMessageEdit(to, wireId, body);
      },
      [to, wireId, body, stored, self, chatId, this](std::optional<std::string> eventId) {
        if (!eventId) return;
        auto event = store::MessageEvent::make(to, *eventId, wireId, self, "edit", body,
                                               std::nullopt, false, store::now());
        event->setEntitiesJSON(stored);
        storage().events().insertEventIfNew(event);
        if (auto current = storage().messages().message(chatId, wireId)) {
          storage().events().applyStoredEvents(*current, self);
        }
        storage().saveChanges();
      });
}

void MessageActions::toggleReaction(const std::string& emoji, const std::string& wireId,
                                    const QString& peer) {
  if (!isSingleReactionEmoji(emoji)) return;
  const std::string self = session().selfId().toStdString();
  std::vector<std::string> mine;
  const auto summaries =
      reactionSummaries(storage().events().events(store::TargetMessageId{wireId}), self);
  if (auto it = summaries.find(wireId); it != summaries.end()) {
    for (const auto& s : it->second) {
      if (s.mine) mine.push_back(s.emoji);
    }
  }
  const bool remove = std::find(mine.begin(), mine.end(), emoji) != mine.end();
  if (!remove && mine.size() > 2) return;
  const auto stored = storage().messages().message(wireId);
  const bool received = stored && !stored->isOutgoing();

  auto client = context_.sendingClient();
  const std::string to = peer.toStdString();
  context_.workers->run<std::optional<std::string>>(
      [client, to, wireId, emoji, remove, received]() -> std::optional<std::string> {
        if (!client) return std::nullopt;
        return client->messages().sendReaction(to, wireId, emoji, remove, received);
      },
      [to, wireId, emoji, remove, self, this](std::optional<std::string> eventId) {
        if (!eventId) return;
        storage().events().insertEventIfNew(store::MessageEvent::make(
            to, *eventId, wireId, self, "reaction", std::nullopt, emoji, remove, store::now()));
        storage().saveChanges();
      });
}

std::optional<store::Uuid> MessageActions::lastEditableMessage(
    const std::vector<store::Uuid>& rowIds, bool managesChannel) {
  constexpr std::size_t kLookedAt = 30;
  const store::Date now = store::now();
  std::size_t seen = 0;
  for (auto it = rowIds.rbegin(); it != rowIds.rend() && seen < kLookedAt; ++it, ++seen) {
    const auto stored = storage().messages().messages(std::set<store::Uuid>{*it});
    if (!stored.empty() && stored.front()->canEdit(managesChannel, now)) return *it;
  }
  return std::nullopt;
}

void MessageActions::removeFileRows(const std::optional<std::string>& fileId) {
  if (!fileId || fileId->empty()) return;
  auto rows = shown_.rows();
  const auto gone = std::remove_if(rows.begin(), rows.end(), [&](const store::UIChatMessage& m) {
    const auto* notice = std::get_if<store::UIChatMessage::FileNotif>(&m.kind);
    return notice && notice->fileId == *fileId;
  });
  if (gone == rows.end()) return;
  rows.erase(gone, rows.end());
  shown_.set(std::move(rows));
}

bool MessageActions::deleteMessage(const store::MessagePtr& row, const std::string& scope,
                                   const QString& peer) {
  const auto sealed = sealedPayload(*row);
  std::optional<std::string> wireId = row->messageId();
  if (!wireId && sealed && row->fileId()) {
    const std::string& f = *row->fileId();
    wireId = f.rfind("upload-", 0) == 0 ? f.substr(7) : f;
  }
  if (!wireId && row->kind() == MessageKind::fileNotif && row->fileId()) {
    wireId = files_.transfers().serviceIdOf(*row->fileId()).value_or(*row->fileId());
  }
  removeFileRows(row->fileId());
  const store::Uuid chatId = row->chatId();
  if (!wireId || wireId->empty()) {
    if (scope != "for_me") return false;
    storage().files().deleteFileIfUnreferenced(*row);
    storage().context().remove(row);
    storage().saveChanges();
    return true;
  }
  storage().files().deleteFileIfUnreferenced(*row);
  for (const auto& e : storage().events().events(store::TargetMessageId{*wireId})) {
    if (e->kind() == "receipt") storage().context().remove(e);
  }
  storage().context().remove(row);
  storage().saveChanges();
  if (!session().client()) return false;
  const std::string p = peer.toStdString();
  const int status =
      sealed && scope == "for_everyone"
          ? session().client()->messages().deleteMediaMessage(p, *wireId, scope, sealed->type)
          : session().client()->messages().deleteMessage(p, *wireId, scope);
  return status == 0;
}

void MessageActions::deleteGroupMessages(const std::vector<store::MessagePtr>& rows,
                                         bool forEveryone, const QString& groupId) {
  if (rows.empty()) return;
  const store::Uuid chatId = rows.front()->chatId();
  const std::string self = session().selfId().toStdString();
  const std::string group = groupId.toStdString();
  std::vector<std::string> collected;
  for (const auto& row : rows) {
    removeFileRows(row->fileId());
    const std::string wireId = row->messageId().value_or(row->fileId().value_or(""));
    if (forEveryone && !wireId.empty()) collected.push_back(wireId);
    const std::string eventId = wireId.empty() ? "local-delete:" + upperUuid(row->id()) : wireId;
    storage().messages().deleteMessage(row, group, self, std::string("local"), eventId);
  }
  storage().saveChanges();
  if (collected.empty()) return;
  auto client = session().client();
  context_.workers->run([client, group, collected] {
    for (const auto& id : collected) {
      if (client) (void)client->groups().deleteGroupMessage(group, id);
    }
  });
}

void MessageActions::clearChat(const store::ChatPtr& chat, const std::string& scope) {
  const std::string peer = chat->peerKandroId();
  // A failure is logged by the store; what it could not save stays pending.
  (void)storage().deleteChat(chat);
  if (session().client()) (void)session().client()->messages().clearChat(peer, scope);
}

void MessageActions::clearChatHistory(const store::ChatPtr& chat, const std::string& scope) {
  // A failure is logged by the store; what it could not save stays pending.
  (void)storage().messages().deleteMessages(chat->id());
  if (session().client())
    (void)session().client()->messages().clearChat(chat->peerKandroId(), scope);
}

void MessageActions::forward(const std::vector<store::MessagePtr>& rows, const QString& to,
                             const NameSource& names) {
  const std::string batchId = upperUuid(store::Uuid::random());
  auto sorted = rows;
  auto key = [](const store::MessagePtr& m) {
    return m->forwardedOriginalTimestamp().value_or(m->timestamp());
  };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  for (const auto& row : sorted) {
    const auto kind = row->kind();
    if (kind == MessageKind::media || kind == MessageKind::fileNotif ||
        kind == MessageKind::fileReady) {
      files_.forwardMediaOrFile(row, to);
      continue;
    }
    forwardText(*row, to, names ? names(row->senderKandroId()) : std::nullopt, batchId);
  }
}

void MessageActions::forwardWithContactNames(const std::vector<store::MessagePtr>& rows,
                                             const QString& to) {
  forward(rows, to, [this](const std::string& sender) -> std::optional<std::string> {
    auto contact = storage().chats().contact(sender);
    if (!contact) return std::nullopt;
    auto name = contact->displayName();
    if (!name || name->empty()) return std::nullopt;
    return name;
  });
}

void MessageActions::forwardText(const store::KandroChatMessage& row, const QString& to,
                                 const std::optional<std::string>& senderName,
                                 const std::string& batchId) {
  if (!row.body()) return;
  const ForwardedMeta meta = store::forwardOrigin(row, senderName, batchId);
  sending_.sendText(to, store::ForwardedMessagePayload{meta, *row.body()}.jsonString(), *row.body(),
                    meta, {}, {}, std::nullopt);
}

}  // namespace kandro::chat
