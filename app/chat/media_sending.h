// `MediaSending`: the pictures, GIFs, stickers and videos `ChatViewModel`
// sends, owned by it. A pending row is stored at once; the file is prepared
// on the pool, the row completed from the prepared media, and the media send
// task uploads it on the transfer pool, after the sends to the same peer
// that were made before it. A refused video can go out as a plain file
// instead.
//
// Threads: main thread only, like its view model.
#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app/chat/media_send_queue.h"
#include "app/chat/message_payloads.h"
#include "app/store/media_payload.h"
#include "app/store/uuid.h"

namespace kandro::media {
struct PreparedMedia;
}  // namespace kandro::media

namespace kandro::store {
class KandroChatMessage;
}  // namespace kandro::store

namespace kandro::chat {

class ChatViewModel;

class MediaSending : public QObject {
  Q_OBJECT

 public:
  // `vm` owns the sending and outlives it.
  explicit MediaSending(ChatViewModel& vm);

  // A video the preparation refused for its length or size, offered to be
  // sent as a plain file.
  struct OversizedVideo {
    store::Uuid id;
    QString source;
    QString peer;
    QString reason;
    std::optional<RichTextValue> caption;
  };
  // Sends a picture, GIF, sticker or video to `to` (none: the open chat).
  void sendMedia(const QString& path, bool isVideo, const std::optional<QString>& to = {},
                 const std::optional<RichTextValue>& caption = {}, bool spoiler = false,
                 bool sticker = false, bool asGIF = false);
  // A file picked from the GIF and sticker library, into the open chat: a
  // sticker, a GIF (".gif") or a GIF clip (any other extension).
  Q_INVOKABLE void sendLibraryMedia(const QString& path, bool sticker);
  // Stores the pending row of media that is ready and sends it.
  void insertOutgoingMediaRow(const media::PreparedMedia& prepared, const QString& to);
  void retryMediaSend(const std::string& fileId);
  void resolveOversizedVideo(bool sendAsFile);
  const std::optional<OversizedVideo>& oversizedVideo() const { return oversizedVideo_; }
  // A media payload rebuilt from a stored row under `fileId`; `byReference`
  // keeps the expiry and the store of the original.
  static store::MediaPayload payloadFromRow(const store::KandroChatMessage& row,
                                            const std::string& fileId, bool byReference);

 signals:
  void oversizedVideoChanged();

 private:
  // Media sends to a peer go out one at a time, in the order they were made.
  void queueMediaSend(MediaSendQueue::Send send);
  void startMediaSend(const MediaSendQueue::Send& send);

  ChatViewModel& vm_;
  MediaSendQueue mediaQueue_;
  std::optional<OversizedVideo> oversizedVideo_;
};

}  // namespace kandro::chat
