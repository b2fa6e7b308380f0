// StorageService: the log of what was written to chat messages and their
// events, for views that update the rows they show in place.
#include "app/store/storage_service.h"

namespace kandro::store {

void StorageService::noteWrite(const Model& model, ModelContext::Write how) {
  if (const auto* m = dynamic_cast<const KandroChatMessage*>(&model)) {
    MessageChangeLog::Write write = MessageChangeLog::Write::update;
    if (how == ModelContext::Write::insert) write = MessageChangeLog::Write::insert;
    if (how == ModelContext::Write::remove) write = MessageChangeLog::Write::remove;
    changes_.noteMessage(m->chatId(), m->id(), m->timestamp(), write);
  } else if (const auto* e = dynamic_cast<const MessageEvent*>(&model)) {
    changes_.noteEvent(e->peerKandroId(), e->kind(), e->targetMessageId());
  } else if (dynamic_cast<const Contact*>(&model) != nullptr ||
             dynamic_cast<const PostAttachment*>(&model) != nullptr) {
    // Contacts name senders and attachments fill posts in any chat.
    changes_.noteShared();
  }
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
