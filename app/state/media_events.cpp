#include "app/state/media_events.h"

#include <filesystem>

#include "app/store/media_payload.h"

namespace kandro::state {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

// The service announces an uploaded file before it delivers the media message
// that carries it, and the two reach the main thread in either order. When the
// announcement came first, its file row stands for the same picture or video:
// the media row takes its place, and the unread count and sound it had already
// raised are not raised again.
bool MediaEvents::dropFileAnnouncement(const std::string& fileId, const store::Chat& chat,
                                       bool isOwn) {
  bool dropped = false;
  for (const store::MessagePtr& row : context_.storage.files().fileMessages(fileId)) {
    if (row->chatId() != chat.id() || row->kind() != Kind::fileNotif || row->messageId() ||
        row->isOutgoing() != isOwn || row->sealedMediaJSON()) {
      continue;
    }
    context_.storage.context().remove(row);
    dropped = true;
  }
  if (dropped) context_.storage.saveChanges();
  return dropped;
}

void MediaEvents::onMediaEvent(const app::MessageEventPayload& event,
                               const store::MediaPayload& media, const std::string& peer,
                               bool isOwn) {
  if (media.fileId.empty()) return;
  const bool sealed = media.key && event.security == std::optional<std::string>("encrypted");
  if (sealed && media.type == "file") {
    onSealedFileEvent(event, media, peer, isOwn);
    return;
  }
  store::ChatPtr chat = context_.storage.chats().ensureChat(peer);
  if (!chat) return;
  incoming_.dropWaitingPlaceholder(event.messageId, *chat);
  if (context_.storage.messages().message(event.messageId)) return;

  const Date timestamp = context_.timestampFromMillis(event.ts);
  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::media,
                                            event.sender, isOwn, FileState::idle, timestamp);
  row->setFileSize(media.size);
  row->setFileId(media.fileId);
  row->setMessageId(event.messageId);
  store::applyMedia(*row, media);
  if (sealed) row->setSealedMediaJSON(media.jsonString());
  if (auto stored = context_.storage.files().filePath(media.fileId)) {
    if (auto usable = context_.storage.files().resolveMediaPath(stored)) {
      row->setFilePath(usable->string());
      row->setFileState(FileState::done);
    }
  }
  const bool announced = dropFileAnnouncement(media.fileId, *chat, isOwn);
  (void)context_.storage.messages().insertMessage(row, *chat, false);
  context_.storage.events().applyStoredEvents(*row, context_.host.selfId());
  context_.storage.events().applyStoredReceipts(*row);
  if (!isOwn) incoming_.noteIncoming(*chat, event.sender, timestamp, announced);
  // One save of the row and its chat; a failed one keeps them pending, the
  // store reports it and retries.
  context_.storage.saveChanges();
  reloadChats_();
  if (!isOwn) incoming_.notifyArrival(*chat, *row);
  context_.host.autoDownloadIfNeeded(row);
}

void MediaEvents::onSealedFileEvent(const app::MessageEventPayload& event,
                                    const store::MediaPayload& media, const std::string& peer,
                                    bool isOwn) {
  store::ChatPtr chat = context_.storage.chats().ensureChat(peer);
  if (!chat) return;
  incoming_.dropWaitingPlaceholder(event.messageId, *chat);
  // Before the repeat check: the announcement's row carries the same file id
  // (a first send's message id), and without the key in this event the file
  // could never be opened.
  const bool announced = dropFileAnnouncement(media.fileId, *chat, isOwn);
  if (context_.storage.messages().message(chat->id(), event.messageId)) return;
  if (context_.storage.messages().message(chat->id(), "upload-" + media.fileId)) return;

  const Date timestamp = context_.timestampFromMillis(event.ts);
  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::fileNotif,
                                            event.sender, isOwn, FileState::idle, timestamp);
  row->setMessageId(event.messageId);
  row->setFileName(media.name ? *media.name : media.fileId);
  row->setFileSize(media.size);
  row->setFileId(media.fileId);
  row->setMediaMime(media.mime);
  if (media.expiresAt) {
    row->setMediaExpiresAt(store::dateFromSeconds(static_cast<double>(*media.expiresAt) / 1000.0));
  }
  row->setSealedMediaJSON(media.jsonString());
  if (auto stored = context_.storage.files().filePath(media.fileId)) {
    std::error_code ec;
    if (std::filesystem::exists(*stored, ec)) {
      row->setFilePath(*stored);
      row->setFileState(FileState::done);
    }
  }
  (void)context_.storage.messages().insertMessage(row, *chat, false);
  context_.storage.events().applyStoredReceipts(*row);
  if (!isOwn) incoming_.noteIncoming(*chat, event.sender, timestamp, announced);
  // One save of the row and its chat; a failed one keeps them pending, the
  // store reports it and retries.
  context_.storage.saveChanges();
  reloadChats_();
  if (!isOwn) incoming_.notifyArrival(*chat, *row);
}

}  // namespace kandro::state
