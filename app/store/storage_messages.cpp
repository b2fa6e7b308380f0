// StorageService: message look-ups, paging, insertion and deletion.
#include <ctime>

#include <fmt/format.h>

#include "app/store/storage_service.h"

namespace kandro::store {
namespace {

using Kind = KandroChatMessage::MessageKind;

std::string clockText() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void StorageService::logDiagnostic(const std::string& line) const {
  if (options_.diagnosticLog) options_.diagnosticLog(line);
}

MessagePtr StorageService::message(const std::string& messageId) {
  if (messageId.empty()) return nullptr;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::messageId == messageId;
  auto rows = context().fetch(d);
  return rows.ok() && !rows->empty() ? rows->front() : nullptr;
}

Status StorageService::checkedSave() {
  Status s = context().save();
  if (s.ok()) {
    if (lastSaveFailed_) logDiagnostic("[" + clockText() + "] [INFO] storage: saved again");
    lastSaveFailed_ = false;
    return s;
  }
  if (!lastSaveFailed_) {
    logDiagnostic("[" + clockText() +
                  "] [ERROR] storage: changes could not be saved, kept to retry: " + s.message());
  }
  lastSaveFailed_ = true;
  if (options_.saveFailed) options_.saveFailed(s.message());
  // What the failed save wrote is still what the context shows.
  endTransaction();
  return s;
}

void StorageService::saveChanges() {
  // Reported inside; the changes stay pending for the next save.
  (void)checkedSave();
}

bool StorageService::hasUnsavedChanges() { return context().hasChanges(); }

Result<std::vector<MessagePtr>> StorageService::fetchMessages(const Uuid& chatId,
                                                              std::optional<Date> before,
                                                              std::int64_t limit) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  if (before) d.predicate = *d.predicate && message_col::timestamp < *before;
  d.sortBy = {message_col::timestamp.descending()};
  d.fetchLimit = limit;
  return context().fetch(d);
}

Result<std::vector<MessagePtr>> StorageService::fetchMessagePage(const Uuid& chatId,
                                                                 const KandroChatMessage* after,
                                                                 std::int64_t limit) {
  // Rows of equal time follow each other by row key in the (chatId,
  // timestamp) index, so both keys together mark where a page ended.
  const Col<KandroChatMessage, std::int64_t> rowKey{kRowKeyColumn};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  if (after != nullptr) {
    // The plain bound first: it is what the index can seek to.
    d.predicate = *d.predicate && message_col::timestamp <= after->timestamp() &&
                  (message_col::timestamp < after->timestamp() || rowKey < after->persistentId());
  }
  d.sortBy = {message_col::timestamp.descending(), rowKey.descending()};
  d.fetchLimit = limit;
  return context().fetch(d);
}

MessagePtr StorageService::message(const Uuid& chatId, const Uuid& id, Date timestamp) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate =
      message_col::chatId == chatId && message_col::timestamp == timestamp && message_col::id == id;
  d.fetchLimit = 1;
  auto found = context().fetch(d);
  return found.ok() && !found->empty() ? found->front() : nullptr;
}

std::int64_t StorageService::messageCount(const Uuid& chatId, std::int64_t atMost) {
  if (atMost <= 0) return 0;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  // Whether the atMost-th message exists: the index steps over the ones
  // before it without reading them.
  d.sortBy = {message_col::timestamp.descending()};
  d.fetchOffset = atMost - 1;
  d.fetchLimit = 1;
  if (auto last = context().fetch(d); last.ok() && !last->empty()) return atMost;
  // Fewer than that: counting them is as cheap.
  d.sortBy.clear();
  d.fetchOffset.reset();
  d.fetchLimit.reset();
  return context().fetchCount(d).valueOr(0);
}

std::vector<MessagePtr> StorageService::messages(const Uuid& chatId, std::optional<Date> before,
                                                 std::int64_t limit) {
  auto rows = fetchMessages(chatId, before, limit);
  if (!rows.ok()) {
    logDiagnostic("[" + clockText() +
                  "] [WARN] storage: a chat's messages did not load: " + rows.error().message());
    return {};
  }
  return std::move(*rows);
}

MessagePtr StorageService::message(const Uuid& chatId, const std::string& wireId) {
  if (wireId.empty()) return nullptr;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId &&
                (message_col::messageId == wireId || message_col::fileId == wireId);
  auto rows = context().fetch(d);
  return rows.ok() && !rows->empty() ? rows->front() : nullptr;
}

std::vector<MessagePtr> StorageService::messages(const std::set<Uuid>& ids) {
  if (ids.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::id.in(ids);
  return context().fetch(d).valueOr({});
}

std::vector<MessagePtr> StorageService::mediaMessages(const Uuid& chatId) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId &&
                (message_col::mediaType.notNull() || message_col::fileId.notNull());
  d.sortBy = {message_col::timestamp.descending()};
  return context().fetch(d).valueOr({});
}

std::vector<MessagePtr> StorageService::mediaMessages(const std::string& fileId) {
  if (fileId.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = context().fetch(d).valueOr({});
  std::erase_if(rows, [](const MessagePtr& m) { return m->kind() != Kind::media; });
  return rows;
}

std::vector<MessagePtr> StorageService::fileMessages(const std::string& fileId) {
  if (fileId.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = context().fetch(d).valueOr({});
  std::erase_if(rows, [](const MessagePtr& m) {
    return m->kind() != Kind::fileNotif && m->kind() != Kind::fileReady;
  });
  return rows;
}

std::optional<std::string> StorageService::filePath(const std::string& fileId) {
  if (fileId.empty()) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId && message_col::filePath.notNull();
  auto rows = context().fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return rows->front()->filePath();
}

std::optional<std::string> StorageService::sealedMediaJSON(const std::string& fileId) {
  if (fileId.empty()) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId && message_col::sealedMediaJSON.notNull();
  auto rows = context().fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return rows->front()->sealedMediaJSON();
}

Status StorageService::insertMessage(const MessagePtr& message, Chat& chat, bool save) {
  if (!chat.lastMessageAt() || *chat.lastMessageAt() < message->timestamp()) {
    chat.setLastMessageAt(message->timestamp());
  }
  chat.setTitle(displayTitle(chat));
  context().insert(message);
  if (save) return checkedSave();
  return okStatus();
}

bool StorageService::deleteMessage(const Uuid& chatId, const std::string& wireId) {
  MessagePtr m = message(chatId, wireId);
  if (!m) return false;
  deleteFileIfUnreferenced(*m);
  for (const EventPtr& e : events(TargetMessageId{wireId})) {
    if (e->kind() != "receipt") context().remove(e);
  }
  context().remove(m);
  saveChanges();
  return true;
}

void StorageService::removeMessage(const Uuid& chatId, const std::string& wireId) {
  MessagePtr m = message(chatId, wireId);
  if (!m) return;
  context().remove(m);
  saveChanges();
}

namespace {

Status deleteChatMessages(StorageService& s, const Uuid& chatId, std::optional<Date> upTo) {
  ModelContext& ctx = s.context();
  // Only the chat's rows are read; the selection by date is made in memory.
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId;
  auto rows = ctx.fetch(d);
  if (!rows.ok()) {
    s.logDiagnostic(
        "[" + clockText() +
        "] [ERROR] storage: a chat's messages could not be deleted: " + rows.error().message());
    return rows.error();
  }
  for (const MessagePtr& m : *rows) {
    if (upTo && m->timestamp() > *upTo) continue;
    s.deleteFileIfUnreferenced(*m);
    s.deletePostAttachments(*m);
    ctx.remove(m);
  }
  if (ChatPtr chat = s.chat(chatId)) {
    for (const EventPtr& e : s.events(chat->peerKandroId())) {
      if (upTo && e->timestamp() > *upTo) continue;
      ctx.remove(e);
    }
  }
  return s.checkedSave();
}

}  // namespace

Status StorageService::deleteMessages(const Uuid& chatId, Date upTo) {
  return deleteChatMessages(*this, chatId, upTo);
}

Status StorageService::deleteMessages(const Uuid& chatId) {
  return deleteChatMessages(*this, chatId, std::nullopt);
}

}  // namespace kandro::store
