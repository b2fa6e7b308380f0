// `ChatFiles`: the file cards of `ChatViewModel`, owned by it: sending a file
// as a card, its cancellation and re-send, the reset of uploads a restart
// interrupted and the lookup of own cards; the downloads of announced files,
// their cancellation and completion; the progress and cancellation reports
// of the transfers; and the files the service reported expired. It keeps the
// table of every file and media transfer.
//
// A card file id is "upload-" and a lower-case UUID; the SDK uploads under the
// UUID alone. Reports name a transfer "<file name>|<real id>" or by the bare
// real id; the transfer table is keyed by the card id that the file's row
// carries.
//
// Threads: main thread only, like its view model; the blocking steps run on
// the view model's pools and come back through its guarded queued calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app/chat/transfers/transfer_table.h"
#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::chat {

class ChatClient;
class ChatViewModel;

class ChatFiles {
 public:
  // `vm` owns the files and outlives them.
  explicit ChatFiles(ChatViewModel& vm);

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

 private:
  using FileState = store::FileState;
  // Replaces the first file row of `fileId` in the view model's messages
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

  ChatViewModel& vm_;
  // Main-thread state: every transfer, with the cancels of downloads still
  // on their way to the SDK (a download of the same file started before one
  // is done waits for it, or the late cancel would end the new download).
  TransferTable transfers_;
  std::set<std::string> expiredFileIds_;
};

}  // namespace kandro::chat
