#include "app/store/chat_store.h"

#include <system_error>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/message_event.h"
#include "app/store/post_attachment.h"

namespace kandro::store {

const SchemaVersion& currentSchema() {
  static const SchemaVersion schema{
      kCurrentSchemaVersion,
      {&Chat::entity(), &KandroChatMessage::entity(), &Contact::entity(),
       &CallHistoryEntry::entity(), &MessageEvent::entity(), &PostAttachment::entity()},
  };
  return schema;
}

Result<std::shared_ptr<ModelContext>> openChatStore(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return errors::format("storage: open: {}: {}", folder.string(), ec.message());
  auto db = Database::open(folder / kChatStoreFileName);
  if (!db.ok()) return db.error();
  if (Status s = (*db)->exec("PRAGMA journal_mode=WAL"); !s.ok()) return s;
  if (Status s = (*db)->exec("PRAGMA synchronous=NORMAL"); !s.ok()) return s;
  if (Status s = applySchema(**db, currentSchema()); !s.ok()) return s;
  return std::make_shared<ModelContext>(*db);
}

Result<std::shared_ptr<ModelContext>> openInMemoryChatStore() {
  auto db = Database::open({});
  if (!db.ok()) return db.error();
  if (Status s = applySchema(**db, currentSchema()); !s.ok()) return s;
  return std::make_shared<ModelContext>(*db);
}

}  // namespace kandro::store
