// StorageService: the log of what was written to chat messages and their
// events, for views that update the rows they show in place, and the
// announcement of each save's writes.
#include "app/store/storage_service.h"

namespace kandro::store {

void StorageService::noteWrite(const Model& model, ModelContext::Write how) {
  if (const auto* m = dynamic_cast<const KandroChatMessage*>(&model)) {
    MessageChangeLog::Write write = MessageChangeLog::Write::update;
    StoreChanges::Write announced = StoreChanges::Write::update;
    if (how == ModelContext::Write::insert) {
      write = MessageChangeLog::Write::insert;
      announced = StoreChanges::Write::insert;
    }
    if (how == ModelContext::Write::remove) {
      write = MessageChangeLog::Write::remove;
      announced = StoreChanges::Write::remove;
    }
    changes_.noteMessage(m->chatId(), m->id(), m->timestamp(), write);
    announcements_.noteMessage(m->chatId(), m->id(), announced);
  } else if (const auto* e = dynamic_cast<const MessageEvent*>(&model)) {
    changes_.noteEvent(e->peerKandroId(), e->kind(), e->targetMessageId());
    announcements_.noteEvent(e->peerKandroId());
  } else if (const auto* a = dynamic_cast<const PostAttachment*>(&model)) {
    // Attachments fill posts in any chat (a forwarded post's too).
    changes_.noteShared();
    announcements_.noteAttachment(a->roomId());
  } else if (dynamic_cast<const Contact*>(&model) != nullptr) {
    // Contacts name senders in any chat.
    changes_.noteShared();
    announcements_.noteContact();
  } else if (const auto* c = dynamic_cast<const Chat*>(&model)) {
    announcements_.noteChat(c->id());
  }
}

void StorageService::endTransaction() {
  announcements_.endTransaction([this](const std::string& peerId) -> std::optional<Uuid> {
    ChatPtr owner = chats_.chat(peerId);
    if (!owner) return std::nullopt;
    return owner->id();
  });
}

MessageChanges StorageService::messageChanges(const Chat& chat, std::uint64_t cursor) {
  if (!context().writePending().ok()) {
    MessageChanges unknown;
    unknown.cursor = changes_.cursor();
    unknown.complete = false;
    return unknown;
  }
  return changes_.since(cursor, chat.id(), chat.peerKandroId());
}

}  // namespace kandro::store
