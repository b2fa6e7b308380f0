// StoredMessages: message look-ups, paging, insertion and deletion.
#include "app/store/storage_service.h"

namespace kandro::store {
namespace {

using Kind = KandroChatMessage::MessageKind;

}  // namespace

MessagePtr StoredMessages::message(const std::string& messageId) {
  if (messageId.empty()) return nullptr;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::messageId == messageId;
  auto rows = store_.context().fetch(d);
  return rows.ok() && !rows->empty() ? rows->front() : nullptr;
}

Result<std::vector<MessagePtr>> StoredMessages::fetchMessages(const Uuid& chatId,
                                                              std::optional<Date> before,
                                                              std::int64_t limit) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  if (before) d.predicate = *d.predicate && message_col::timestamp < *before;
  d.sortBy = {message_col::timestamp.descending()};
  d.fetchLimit = limit;
  return store_.context().fetch(d);
}

Result<std::vector<MessagePtr>> StoredMessages::fetchMessagePage(const Uuid& chatId,
                                                                 const KandroChatMessage* after,
                                                                 std::int64_t limit) {
  // Rows of equal time follow each other by row key in the (chatId,
  // timestamp) index, so both keys together mark where a page ended.
  using message_col::rowKey;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  if (after != nullptr) {
    // The plain bound first: it is what the index can seek to.
    d.predicate = *d.predicate && message_col::timestamp <= after->timestamp() &&
                  (message_col::timestamp < after->timestamp() || rowKey < after->persistentId());
  }
  d.sortBy = {message_col::timestamp.descending(), rowKey.descending()};
  d.fetchLimit = limit;
  return store_.context().fetch(d);
}

MessagePtr StoredMessages::message(const Uuid& chatId, const Uuid& id, Date timestamp) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate =
      message_col::chatId == chatId && message_col::timestamp == timestamp && message_col::id == id;
  d.fetchLimit = 1;
  auto found = store_.context().fetch(d);
  return found.ok() && !found->empty() ? found->front() : nullptr;
}

std::int64_t StoredMessages::messageCount(const Uuid& chatId, std::int64_t atMost) {
  if (atMost <= 0) return 0;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  // Whether the atMost-th message exists: the index steps over the ones
  // before it without reading them.
  d.sortBy = {message_col::timestamp.descending()};
  d.fetchOffset = atMost - 1;
  d.fetchLimit = 1;
  if (auto last = store_.context().fetch(d); last.ok() && !last->empty()) return atMost;
  // Fewer than that: counting them is as cheap.
  d.sortBy.clear();
  d.fetchOffset.reset();
  d.fetchLimit.reset();
  return store_.context().fetchCount(d).valueOr(0);
}

std::vector<MessagePtr> StoredMessages::messages(const Uuid& chatId, std::optional<Date> before,
                                                 std::int64_t limit) {
  auto rows = fetchMessages(chatId, before, limit);
  if (!rows.ok()) {
    store_.logDiagnostic(
        "[" + diagnosticClockText() +
        "] [WARN] storage: a chat's messages did not load: " + rows.error().message());
    return {};
  }
  return std::move(*rows);
}

MessagePtr StoredMessages::message(const Uuid& chatId, const std::string& wireId) {
  if (wireId.empty()) return nullptr;
  // By the wire id's and the file id's own indexes, the chat picked here:
  // asked together with the chat, the store would walk every row of the
  // chat instead (its index on the chat comes first), once for each message
  // that arrives.
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::messageId == wireId || message_col::fileId == wireId;
  d.sortBy = {message_col::timestamp.ascending(), message_col::rowKey.ascending()};
  auto rows = store_.context().fetch(d);
  if (!rows.ok()) return nullptr;
  for (const MessagePtr& row : *rows) {
    if (row->chatId() == chatId) return row;
  }
  return nullptr;
}

std::vector<MessagePtr> StoredMessages::messages(const std::set<Uuid>& ids) {
  if (ids.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::id.in(ids);
  return store_.context().fetch(d).valueOr({});
}

Status StoredMessages::insertMessage(const MessagePtr& message, Chat& chat, bool save) {
  if (!chat.lastMessageAt() || *chat.lastMessageAt() < message->timestamp()) {
    chat.setLastMessageAt(message->timestamp());
  }
  chat.setTitle(store_.chats().displayTitle(chat));
  store_.context().insert(message);
  if (save) return store_.checkedSave();
  return okStatus();
}

bool StoredMessages::deleteMessage(const Uuid& chatId, const std::string& wireId) {
  MessagePtr m = message(chatId, wireId);
  if (!m) return false;
  store_.files().deleteFileIfUnreferenced(*m);
  for (const EventPtr& e : store_.events().events(TargetMessageId{wireId})) {
    if (e->kind() != "receipt") store_.context().remove(e);
  }
  store_.context().remove(m);
  store_.saveChanges();
  return true;
}

void StoredMessages::removeMessage(const Uuid& chatId, const std::string& wireId) {
  MessagePtr m = message(chatId, wireId);
  if (!m) return;
  store_.context().remove(m);
  store_.saveChanges();
}

Status StoredMessages::deleteChatMessages(const Uuid& chatId, std::optional<Date> upTo) {
  ModelContext& ctx = store_.context();
  // Only the chat's rows are read; the selection by date is made in memory.
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  auto rows = ctx.fetch(d);
  if (!rows.ok()) {
    store_.logDiagnostic(
        "[" + diagnosticClockText() +
        "] [ERROR] storage: a chat's messages could not be deleted: " + rows.error().message());
    return rows.error();
  }
  for (const MessagePtr& m : *rows) {
    if (upTo && m->timestamp() > *upTo) continue;
    store_.files().deleteFileIfUnreferenced(*m);
    store_.posts().deletePostAttachments(*m);
    ctx.remove(m);
  }
  if (ChatPtr chat = store_.chats().chat(chatId)) {
    for (const EventPtr& e : store_.events().events(chat->peerKandroId())) {
      if (upTo && e->timestamp() > *upTo) continue;
      ctx.remove(e);
    }
  }
  return store_.checkedSave();
}

Status StoredMessages::deleteMessages(const Uuid& chatId, Date upTo) {
  return deleteChatMessages(chatId, upTo);
}

Status StoredMessages::deleteMessages(const Uuid& chatId) {
  return deleteChatMessages(chatId, std::nullopt);
}

void StoredMessages::deleteMessage(const MessagePtr& message, const std::string& peerId,
                                   const std::string& deleterId,
                                   const std::optional<std::string>& role,
                                   const std::string& eventId) {
  const std::string wireId = message->messageId().value_or(message->fileId().value_or(""));
  store_.files().deleteFileIfUnreferenced(*message);
  store_.posts().deletePostAttachments(*message);
  if (!wireId.empty()) {
    for (const EventPtr& e : store_.events().events(TargetMessageId{wireId})) {
      if (e->kind() != "receipt") store_.context().remove(e);
    }
  }
  store_.context().remove(message);
  if (wireId.empty()) return;
  store_.events().insertEventIfNew(MessageEvent::make(peerId, eventId, wireId, deleterId, "delete",
                                                      role, std::nullopt, false, now()));
}

MessagePtr StoredMessages::latestIncomingMessage(const Uuid& chatId) {
  for (const MessagePtr& m : messages(chatId, std::nullopt, 50)) {
    if (m->isOutgoing()) continue;
    const auto kind = m->kind();
    if (kind != Kind::text && kind != Kind::media && kind != Kind::fileNotif) continue;
    if (m->messageId()) return m;
    if (kind == Kind::fileNotif && m->fileId()) return m;
  }
  return nullptr;
}

}  // namespace kandro::store
