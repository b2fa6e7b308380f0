// StorageService: deleting a chat, clearing its history and wiping the store.
#include "app/store/storage_service.h"

namespace kandro::store {

Status StorageService::deleteChat(const ChatPtr& chat) {
  for (const EventPtr& e : events_.events(chat->peerKandroId())) context().remove(e);
  context().remove(chat);
  return messages_.deleteMessages(chat->id());
}

ChatPtr StorageService::clearHistory(const std::string& peerId, Date upTo) {
  ChatPtr chat = chats_.chat(peerId);
  if (!chat) return nullptr;
  // A failure is logged above; what could not be saved stays pending.
  (void)messages_.deleteMessages(chat->id(), upTo);
  return chat;
}

void StorageService::deleteAllData() {
  ModelContext& ctx = context();
  for (const ChatPtr& chat : chats_.allChats()) {
    for (const EventPtr& e : events_.events(chat->peerKandroId())) ctx.remove(e);
    ctx.remove(chat);
    // A failure is logged; the sweep of leftover messages below retries.
    (void)messages_.deleteMessages(chat->id());
  }
  // Each contact's removal stays pending when its save fails; the saves below retry.
  for (const ContactPtr& contact : chats_.allContacts()) (void)chats_.deleteContact(contact);

  // A wipe must leave nothing behind: events whose chat was never stored,
  // messages whose chat row is gone and attachments of such messages are not
  // reached through the chats above.
  if (auto rest = ctx.fetch<KandroChatMessage>(); rest.ok()) {
    for (const MessagePtr& m : *rest) {
      files_.deleteFileIfUnreferenced(*m);
      posts_.deletePostAttachments(*m);
      ctx.remove(m);
    }
  }
  if (auto rest = ctx.fetch<PostAttachment>(); rest.ok()) {
    for (const AttachmentPtr& a : *rest) {
      if (a->filePath())
        files_.removeOwnedFile(files_.resolveMediaPath(a->filePath()).value_or(*a->filePath()));
      ctx.remove(a);
    }
  }
  if (auto rest = ctx.fetch<MessageEvent>(); rest.ok()) {
    for (const EventPtr& e : *rest) ctx.remove(e);
  }
  saveChanges();

  auto calls = ctx.fetch<CallHistoryEntry>();
  if (!calls.ok()) return;
  for (const auto& c : *calls) ctx.remove(c);
  saveChanges();
}

}  // namespace kandro::store
