// AppViewModel: media and sealed files that travel as message events, and the
// removal of a waiting placeholder when the real message arrives.
#include <filesystem>

#include "app/state/app_view_model.h"
#include "app/store/media_payload.h"

namespace kandro::state {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

bool AppViewModel::dropWaitingPlaceholder(const std::string& messageId, const store::Chat& chat) {
  if (messageId.empty() || !marks_) return false;
  if (!marks_->takeWaiting(messageId)) return false;
  storage_.removeMessage(chat.id(), messageId);
  return true;
}

// The service announces an uploaded file before it delivers the media message
// that carries it, and the two reach the main thread in either order. When the
// announcement came first, its file row stands for the same picture or video:
// the media row takes its place, and the unread count and sound it had already
// raised are not raised again.
bool AppViewModel::dropFileAnnouncement(const std::string& fileId, const store::Chat& chat,
                                        bool isOwn) {
  bool dropped = false;
  for (const store::MessagePtr& row : storage_.fileMessages(fileId)) {
    if (row->chatId() != chat.id() || row->kind() != Kind::fileNotif || row->messageId() ||
        row->isOutgoing() != isOwn || row->sealedMediaJSON()) {
      continue;
    }
    storage_.context().remove(row);
    dropped = true;
  }
  if (dropped) storage_.saveChanges();
  return dropped;
}

void AppViewModel::onMediaEvent(const app::MessageEventPayload& event,
                                const store::MediaPayload& media, const std::string& peer,
                                bool isOwn) {
  if (media.fileId.empty()) return;
  const bool sealed = media.key && event.security == std::optional<std::string>("encrypted");
  if (sealed && media.type == "file") {
    onSealedFileEvent(event, media, peer, isOwn);
    return;
  }
  store::ChatPtr chat = storage_.ensureChat(peer);
  if (!chat) return;
  dropWaitingPlaceholder(event.messageId, *chat);
  if (storage_.message(event.messageId)) return;

  const Date timestamp = timestampFromMillis(event.ts);
  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::media,
                                            event.sender, isOwn, FileState::idle, timestamp);
  row->setFileSize(media.size);
  row->setFileId(media.fileId);
  row->setMessageId(event.messageId);
  store::applyMedia(*row, media);
  if (sealed) row->setSealedMediaJSON(media.jsonString());
  if (auto stored = storage_.filePath(media.fileId)) {
    if (auto usable = storage_.resolveMediaPath(stored)) {
      row->setFilePath(usable->string());
      row->setFileState(FileState::done);
    }
  }
  {
    // Announced once the chat is listed with it, before its download starts.
    store::StoreChanges::Gathered gathered(storage_.announcements());
    const bool announced = dropFileAnnouncement(media.fileId, *chat, isOwn);
    // A failed save keeps the row pending; the store reports it and retries.
    (void)storage_.insertMessage(row, *chat, true);
    storage_.applyStoredEvents(*row, kandroVM_.selfId());
    storage_.applyStoredReceipts(*row);
    if (!isOwn) noteIncoming(*chat, event.sender, timestamp, announced);
    saveStore();
    reloadChats();
  }
  kandroVM_.autoDownloadIfNeeded(row);
}

void AppViewModel::onSealedFileEvent(const app::MessageEventPayload& event,
                                     const store::MediaPayload& media, const std::string& peer,
                                     bool isOwn) {
  store::ChatPtr chat = storage_.ensureChat(peer);
  if (!chat) return;
  dropWaitingPlaceholder(event.messageId, *chat);
  // Before the repeat check: the announcement's row carries the same file id
  // (a first send's message id), and without the key in this event the file
  // could never be opened.
  // Announced once the chat is listed with it.
  store::StoreChanges::Gathered gathered(storage_.announcements());
  const bool announced = dropFileAnnouncement(media.fileId, *chat, isOwn);
  if (storage_.message(chat->id(), event.messageId)) return;
  if (storage_.message(chat->id(), "upload-" + media.fileId)) return;

  const Date timestamp = timestampFromMillis(event.ts);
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
  if (auto stored = storage_.filePath(media.fileId)) {
    std::error_code ec;
    if (std::filesystem::exists(*stored, ec)) {
      row->setFilePath(*stored);
      row->setFileState(FileState::done);
    }
  }
  // A failed save keeps the row pending; the store reports it and retries.
  (void)storage_.insertMessage(row, *chat, true);
  storage_.applyStoredReceipts(*row);
  if (!isOwn) noteIncoming(*chat, event.sender, timestamp, announced);
  saveStore();
  reloadChats();
}

}  // namespace kandro::state
