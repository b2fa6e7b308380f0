// `ChatFiles`: everything the chat does with files and media, one concern
// over one transfer table:
// - file cards: sending a file as a card, its cancellation and re-send, the
//   reset of uploads a restart interrupted, the lookup of own cards
//   (chat_files_upload.cpp); the downloads of announced files, their
//   cancellation and completion, and the files the service reported expired
//   (chat_files_download.cpp); the progress and cancellation reports of the
//   transfers (chat_files_progress.cpp);
// - incoming media: downloads into the media folder, the end of a media
//   transfer, the automatic download by the network rules, the levels of
//   received voice notes, and the upkeep after a connect and on the user's
//   request (chat_files_media.cpp);
// - media sent: pictures, GIFs, stickers and videos, one peer's sends after
//   each other, and a refused video offered as a plain file
//   (chat_files_media_send.cpp);
// - forwards of media and files: by reference while the service holds the
//   item, else sent again from the local copy, after a download of it when
//   there is none yet (chat_files_forward.cpp).
//
// A card file id is "upload-" and a lower-case UUID; the SDK uploads under the
// UUID alone. Reports name a transfer "<file name>|<real id>" or by the bare
// real id; the transfer table is keyed by the card id that the file's row
// carries.
//
// The media type and file id of a stored row come from a peer; they name a
// folder and a file only through `moveIntoMediaFolder` and
// `copyIntoMediaFolder`, which refuse anything but the six kinds and plain
// ids.
//
// Threads: main thread only; the blocking steps run on the workers' pools and
// come back through their guarded main-thread calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/chat/chat_context.h"
#include "app/chat/media_send_queue.h"
#include "app/chat/message_payloads.h"
#include "app/chat/transfers/transfer_table.h"
#include "app/sounds/sound_catalog.h"
#include "app/store/media_payload.h"
#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::media {
struct PreparedMedia;
}  // namespace kandro::media

namespace kandro::chat {

class ChatComposer;
class ShownMessages;

class ChatFiles : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    ChatContext context;
    // The open chat's rows, where new cards show at once; outlives the files.
    ShownMessages* shown = nullptr;
    // Takes back the caption of a video sent as a file; outlives the files.
    ChatComposer* composer = nullptr;
    // The user's documents folder, whose "kandro-downloads" keeps the sent
    // copies.
    QString documentsFolder;
    // Monotonic seconds for the sampling of transfer progress. Empty: the
    // steady clock.
    std::function<double()> transferClock;
    // Plays a sound by the user's sound settings (empty: none).
    std::function<void(sounds::NotificationSoundEvent)> playSound;
  };
  explicit ChatFiles(Inputs inputs);

  // ---- upload (chat_files_upload.cpp) ----
  // Sends the file at `path` to `target` (none: the open chat) as a file card.
  void sendFile(const QString& path, const std::optional<QString>& target = std::nullopt);
  void cancelUpload(const std::string& fileId);
  // After a connect: own file rows still "uploaded" whose upload no longer
  // runs become "idle".
  void resetInterruptedUploads();
  // Sends a failed card's file again, to the open chat.
  void sendFileForCard(const std::string& fileId, const std::string& name);
  // The stored row of an own file card, for the service's file ids.
  store::MessagePtr ownFileCard(const std::string& fileId, const std::string& name,
                                const store::Uuid& chatId);
  store::MessagePtr ownFileCardById(const std::string& fileId);
  // The id the SDK knows a card file id by: without the "upload-" prefix.
  static std::string serviceFileId(const std::string& cardId);

  // ---- download (chat_files_download.cpp) ----
  void downloadFile(const std::string& fileId);
  void cancelDownload(const std::string& fileId);
  void handleFileReceived(const std::string& fileId, const std::string& name,
                          const std::string& localPath);

  // ---- expired files (chat_files_download.cpp) ----
  const std::set<std::string>& expiredFileIds() const { return expiredFileIds_; }
  void loadExpiredFileIds();
  void markFilesExpired(const std::vector<std::string>& ids);

  // ---- transfer progress and cancellation (chat_files_progress.cpp) ----
  void handleTransferProgress(const std::string& name, const std::string& direction,
                              std::int64_t done, std::int64_t total);
  void handleTransferCancel(const std::string& name, const std::string& reason);
  // Every file and media transfer: progress, speeds, the kept copies, the
  // files whose last transfer a lost connection cut off (the server went
  // away under it, until their next transfer starts; their rows say so).
  // The media and the posts keep their transfers here too.
  const TransferTable& transfers() const { return transfers_; }
  TransferTable& transfers() { return transfers_; }
  // Monotonic seconds for the sampling of transfer progress.
  double transferNow() const;

  // ---- incoming media (chat_files_media.cpp) ----
  void downloadMedia(const std::string& fileId);
  // The media side of the SDK's file reports; each answers whether the
  // report was a media file's.
  bool mediaFileReceived(const std::string& fileId, const std::string& localPath);
  bool mediaTransferProgress(const std::string& fileId, std::int64_t done, std::int64_t total);
  bool mediaTransferFailed(const std::string& fileId, const std::string& reason);
  // Keeps a voice note's 64 levels on the row whose wire id is `fileId`.
  void applyVoiceWaveform(const std::string& fileId, const store::Bytes& waveform);
  // Enters a media transfer with no progress yet.
  void beginMediaTransfer(const std::string& fileId);
  // Ends a media transfer of either direction with `state` on its rows.
  void finishMediaTransfer(const std::string& fileId, store::KandroChatMessage::FileState state);
  // Fetches a stored media row's file at once when the network rules allow.
  void autoDownloadIfNeeded(const store::MessagePtr& row);
  // After every connect: interrupted media downloads end, media without a
  // local file is offered to the auto-download, and once per run the media
  // files are brought into the media folder and old ones removed.
  void resumeMediaOnConnect();
  void relocateMediaFiles();
  void removeLocalMedia(const std::function<bool(const store::KandroChatMessage&)>& accept);
  static bool isPastMediaKeepWindow(const store::KandroChatMessage& row, store::Date now);
  // The local copies of one media type (none: all six), and the downloaded
  // files; nothing whose transfer is under way.
  void clearMediaCache(const std::optional<std::string>& type);
  void clearDownloadedFiles();
  // Decides, per media type, whether a file is fetched without a click.
  std::function<bool(const std::string& mediaType)> shouldAutoDownload;

  // ---- media sent (chat_files_media_send.cpp) ----
  // A video the preparation refused for its length or size, offered to be
  // sent as a plain file.
  struct OversizedVideo {
    store::Uuid id;
    QString source;
    QString peer;
    QString reason;
    std::optional<RichTextValue> caption;
  };
  // Sends a picture, GIF, sticker or video to `to` (none: the open chat). A
  // pending row is stored at once; the file is prepared on the pool, the row
  // completed from the prepared media, and the upload runs on the transfer
  // pool after the sends to the same peer that were made before it.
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

  // ---- forwards of media and files (chat_files_forward.cpp) ----
  // Forwards a media or file row by reference, or else by upload.
  void forwardMediaOrFile(const store::MessagePtr& row, const QString& to);
  // The forward document of a media row, or none when it cannot go by
  // reference.
  std::optional<std::string> forwardMedia(const store::KandroChatMessage& row, const QString& to);
  // Sends the row's local copy again, or queues the forward behind a
  // download of it; false when it cannot be done.
  bool forwardMediaByUpload(const store::MessagePtr& row, const QString& to);
  void finishMediaForward(const std::optional<std::string>& result, const store::Uuid& sourceId,
                          const QString& to);
  void resumeForwardsAwaitingDownload(const std::string& fileId);
  // A download that a forward waits for ended without the file: the forward
  // cannot run and is dropped.
  void dropAwaitingForwards(const std::string& fileId);
  // Peers waiting for a file's download, in the order asked.
  const std::map<std::string, std::vector<QString>>& forwardsAwaitingDownload() const {
    return forwardsAwaitingDownload_;
  }

  // What the channel-post media take over before the paths here run; each
  // answers whether it took the event. Empty: not theirs.
  struct TransferSeams {
    std::function<bool(const std::string& name, std::int64_t done, std::int64_t total)>
        postMediaProgress;
    std::function<bool(const std::string& fileId)> postAttachmentCancel;
    std::function<bool(const std::string& fileId, const std::string& name,
                       const std::string& localPath)>
        postMediaReceived;
    // Posts: the automatic download of a post's attachments.
    std::function<void(const store::MessagePtr& post)> autoDownloadPostMedia;
  };
  TransferSeams transferSeams;

 signals:
  // The transfer table changed.
  void transfersChanged();
  void expiredFileIdsChanged();
  void oversizedVideoChanged();

 private:
  store::StorageService& storage() { return in_.context.store(); }
  SessionView& session() { return *in_.context.session; }
  ChatWorkers& workers() { return *in_.context.workers; }
  QString openChat() const { return in_.context.openChat(); }

  using FileState = store::FileState;
  // Replaces the first file row of `fileId` in the open chat's rows
  // whose state passes `match` by a rebuilt row in `state`; false when none
  // matched.
  bool setListFileState(const std::string& fileId, const std::function<bool(FileState)>& match,
                        FileState state);
  // Sets the stored rows of `fileId` and posts their chat's update.
  void setStoredFileState(const std::string& fileId, store::KandroChatMessage::FileState state);
  void startUpload(const std::shared_ptr<ChatClient>& client, const QString& target,
                   const QString& path, const std::string& cardId, const QString& name);
  void finishUpload(const std::optional<QString>& copy, const std::string& cardId, bool ok,
                    const QString& name);
  void downloadFailed(const std::string& fileId);
  // A download's file arrived: its progress ends, its speed is kept as the
  // final one.
  void finishDownloadProgress(const std::string& cardId);
  // Measures a received voice note's levels off the main thread.
  void startVoiceWaveform(const QString& path, const std::string& fileId);
  // Media sends to a peer go out one at a time, in the order they were made.
  void queueMediaSend(MediaSendQueue::Send send);
  void startMediaSend(const MediaSendQueue::Send& send);

  Inputs in_;
  // Main-thread state: every transfer, with the cancels of downloads still
  // on their way to the SDK (a download of the same file started before one
  // is done waits for it, or the late cancel would end the new download).
  TransferTable transfers_;
  std::set<std::string> expiredFileIds_;
  bool mediaMaintained_ = false;
  MediaSendQueue mediaQueue_;
  std::optional<OversizedVideo> oversizedVideo_;
  std::map<std::string, std::vector<QString>> forwardsAwaitingDownload_;
};

}  // namespace kandro::chat
