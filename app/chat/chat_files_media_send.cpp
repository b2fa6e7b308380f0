// ChatFiles: sending pictures, GIFs, stickers and videos. A pending row
// is stored at once; the file is prepared on the pool, the row completed from
// the prepared media, and the media send task uploads it on the transfer
// pool, after the sends to the same peer that were made before it. A refused
// video can go out as a plain file instead.
#include <QDateTime>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/chat_composer.h"
#include "app/chat/chat_files.h"
#include "app/media/library/media_library.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_preparation.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_preparation.h"
#include "app/store/stored_json.h"

namespace kandro::chat {
namespace {

using sounds::NotificationSoundEvent;
using store::KandroChatMessage;
using StoredState = KandroChatMessage::FileState;
using media::MediaProcessingError;

bool keepsSource(const MediaProcessingError& e) {
  return e.kind == MediaProcessingError::Kind::tooLong ||
         e.kind == MediaProcessingError::Kind::tooLarge;
}

std::optional<nlohmann::json> entitiesValue(const std::vector<TextEntity>& entities) {
  if (entities.empty()) return std::nullopt;
  return store::readStoredJson(entitiesJSON(entities));
}

// The SDK's acceptance is the only report a media message gets: the service
// echoes it under its file id and the SDK keeps that echo to itself. The own
// rows of the file stop waiting here, or they would show as waiting for ever.
void markMediaSent(store::StorageService& storage, const std::string& fileId) {
  for (const store::MessagePtr& m : storage.files().mediaMessages(fileId)) {
    if (!m->isOutgoing() || m->messageId() != fileId) continue;
    m->setPendingSince(std::nullopt);
    m->setSendFailure(std::nullopt);
  }
}

}  // namespace

void ChatFiles::sendMedia(const QString& path, bool isVideo, const std::optional<QString>& to,
                          const std::optional<RichTextValue>& caption, bool spoiler, bool sticker,
                          bool asGIF) {
  const QString peer = to.value_or(openChat());
  if (peer.isEmpty()) {
    logActivity("✗ target is blank");
    return;
  }
  const std::string fileId = store::Uuid::random().toString();
  auto chat = storage().chats().ensureChat(peer.toStdString());
  if (!chat) return;
  auto row = KandroChatMessage::make(
      store::Uuid::random(), chat->id(), KandroChatMessage::MessageKind::media,
      in_.context.accountName().toStdString(), true, StoredState::uploaded, store::now());
  row->setFileId(fileId);
  row->setMessageId(fileId);
  // A sticker is never looked at as a GIF.
  const bool isGIF = !isVideo && !sticker && media::isSendableGIF(path);
  row->setMediaType(std::string(isVideo ? "video" : sticker ? "sticker" : isGIF ? "gif" : "photo"));
  if (spoiler) row->setMediaSpoiler(true);
  std::optional<RichTextValue> kept;
  if (caption) {
    kept = caption->trimmed();
    if (!kept->text.isEmpty()) {
      row->setBody(kept->text.toStdString());
      if (!kept->entities.empty()) row->setEntitiesJSON(entitiesJSON(kept->entities));
    }
  }
  row->setPendingSince(store::now());
  // Saved once its transfer has begun, so that the store's announcement
  // shows the row in progress.
  (void)storage().messages().insertMessage(row, *chat, false);
  beginMediaTransfer(fileId);
  mediaQueue_.reserve(peer, fileId);
  storage().saveChanges();

  const QString id = QString::fromStdString(fileId);
  workers().run<media::PrepareResult>(
      [path, id, isVideo, sticker, isGIF, asGIF]() -> media::PrepareResult {
        // A GIF, or a clip from the GIF library, named like words is found
        // by those words in the library.
        if (isGIF || asGIF) library::ensureMediaCaption(path);
        media::PrepareResult r = isVideo   ? media::prepareVideo(path, id, asGIF)
                                 : sticker ? media::prepareSticker(path, id)
                                 : isGIF   ? media::prepareGIF(path, id)
                                           : media::preparePhoto(path, id);
        const auto* error = std::get_if<MediaProcessingError>(&r);
        if (!error || !keepsSource(*error)) media::removeIfTemporary(path);
        return r;
      },
      [this, row, peer, path, spoiler, kept, chatId = chat->id()](media::PrepareResult r) {
        const std::string fileId = *row->fileId();
        if (auto* prepared = std::get_if<media::PreparedMedia>(&r)) {
          store::MediaPayload payload = prepared->payload;
          if (spoiler) payload.spoiler = true;
          if (kept && !kept->text.isEmpty()) {
            payload.caption = kept->text.toStdString();
            payload.entities = entitiesValue(kept->entities);
          }
          store::applyMedia(*row, payload);
          row->setFilePath(prepared->fileURL.toStdString());
          row->setFileSize(payload.size);
          storage().saveChanges();
          queueMediaSend({peer, prepared->fileURL, payload});
          return;
        }
        const MediaProcessingError e = std::get<MediaProcessingError>(r);
        const QString description = e.errorDescription();
        logActivity("✗ media not sent: " + description);
        if (keepsSource(e) && peer == openChat()) {
          oversizedVideo_ = OversizedVideo{store::Uuid::random(), path, peer, description, kept};
          emit oversizedVideoChanged();
        } else {
          media::removeIfTemporary(path);
          session().setConnectError(description);
        }
        transfers().endMedia(fileId);
        emit transfersChanged();
        storage().messages().deleteMessage(chatId, fileId);
        if (auto next = mediaQueue_.drop(peer, fileId)) startMediaSend(*next);
      });
}

void ChatFiles::sendLibraryMedia(const QString& path, bool sticker) {
  if (sticker) {
    sendMedia(path, false, std::nullopt, std::nullopt, false, true);
    return;
  }
  const bool clip = QFileInfo(path).suffix().toLower() != QLatin1String("gif");
  sendMedia(path, clip, std::nullopt, std::nullopt, false, false, clip);
}

void ChatFiles::insertOutgoingMediaRow(const media::PreparedMedia& prepared, const QString& to) {
  const store::MediaPayload& payload = prepared.payload;
  auto chat = storage().chats().ensureChat(to.toStdString());
  if (!chat) return;
  auto row = KandroChatMessage::make(
      store::Uuid::random(), chat->id(), KandroChatMessage::MessageKind::media,
      in_.context.accountName().toStdString(), true, StoredState::uploaded, store::now());
  row->setFileId(payload.fileId);
  row->setMessageId(payload.fileId);
  store::applyMedia(*row, payload);
  row->setFilePath(prepared.fileURL.toStdString());
  row->setPendingSince(store::now());
  // Saved once its transfer has begun (see `sendMedia`).
  (void)storage().messages().insertMessage(row, *chat, false);
  beginMediaTransfer(payload.fileId);
  storage().saveChanges();
  queueMediaSend({to, prepared.fileURL, payload});
}

void ChatFiles::retryMediaSend(const std::string& fileId) {
  if (transfers().isMedia(fileId)) return;
  store::MessagePtr row = storage().messages().message(fileId);
  if (!row || row->kind() != KandroChatMessage::MessageKind::media || !row->isOutgoing()) return;
  const auto path = media::resolveMediaPath(row->filePath());
  if (!path || !row->mediaType()) return;
  auto chat = storage().chats().chat(row->chatId());
  if (!chat) return;
  const store::MediaPayload payload = payloadFromRow(*row, fileId, false);
  beginMediaTransfer(fileId);
  row->setFileState(StoredState::uploaded);
  storage().saveChanges();
  queueMediaSend(
      {QString::fromStdString(chat->peerKandroId()), QString::fromStdString(*path), payload});
}

store::MediaPayload ChatFiles::payloadFromRow(const KandroChatMessage& row,
                                              const std::string& fileId, bool byReference) {
  store::MediaPayload payload;
  payload.fileId = fileId;
  payload.type = row.mediaType().value_or("");
  payload.mime = row.mediaMime();
  payload.size = row.fileSize();
  payload.w = row.mediaWidth();
  payload.h = row.mediaHeight();
  payload.durationMs = row.mediaDurationMs();
  if (const auto& thumb = row.mediaThumb()) {
    const QByteArray bytes(reinterpret_cast<const char*>(thumb->data()),
                           static_cast<qsizetype>(thumb->size()));
    payload.thumb = bytes.toBase64().toStdString();
  }
  if (byReference) {
    if (const auto& at = row.mediaExpiresAt()) {
      payload.expiresAt = static_cast<std::int64_t>(store::secondsSince1970(*at) * 1000.0);
    }
    payload.store = row.mediaStore();
  }
  if (row.body() && !row.body()->empty()) {
    payload.caption = row.body();
    if (row.entitiesJSON()) {
      if (auto entities = decodeEntities(*row.entitiesJSON())) {
        payload.entities = entitiesValue(*entities);
      }
    }
  }
  payload.spoiler = row.mediaSpoiler();
  return payload;
}

void ChatFiles::queueMediaSend(MediaSendQueue::Send send) {
  if (auto now = mediaQueue_.ready(std::move(send))) startMediaSend(*now);
}

void ChatFiles::startMediaSend(const MediaSendQueue::Send& send) {
  auto client = in_.context.sendingClient();
  workers().runTransfer([w = &workers(), this, client, send] {
    const bool ok = client && client->transfers().sendMedia(send.peer, send.path, send.payload);
    w->post([this, ok, send] {
      const QString type = QString::fromStdString(send.payload.type);
      logActivity(ok ? "✓ media sent: " + type : "✗ media upload failed: " + type);
      if (ok) markMediaSent(storage(), send.payload.fileId);
      finishMediaTransfer(send.payload.fileId, ok ? StoredState::done : StoredState::idle);
      if (ok && in_.playSound) in_.playSound(NotificationSoundEvent::messageSent);
      if (auto next = mediaQueue_.finished(send.peer)) startMediaSend(*next);
    });
  });
}

void ChatFiles::resolveOversizedVideo(bool sendAsFile) {
  if (!oversizedVideo_) return;
  const OversizedVideo v = *oversizedVideo_;
  oversizedVideo_.reset();
  emit oversizedVideoChanged();
  if (!sendAsFile) {
    media::removeIfTemporary(v.source);
    return;
  }
  const QString suffix = QFileInfo(v.source).suffix();
  const QString name = "video-" + QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHHmmss") +
                       "." + (suffix.isEmpty() ? QStringLiteral("mov") : suffix);
  QString file = v.source;
  if (media::isBelowFolder(v.source, media::privateTempFolder())) {
    const QString dest = media::privateTempFolder() + "/" + name;
    QFile::remove(dest);
    if (QFile::rename(v.source, dest)) file = dest;
  }
  if (v.caption && !v.caption->text.isEmpty() && in_.composer->inputText().isEmpty()) {
    in_.composer->setInput(v.caption->text, v.caption->entities);
  }
  sendFile(file, v.peer);
}

}  // namespace kandro::chat
