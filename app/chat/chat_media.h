// `ChatMedia`: the incoming media of `ChatViewModel`, owned by it: downloads
// into the media folder, their progress and failures, the end of a media
// transfer, the automatic download by the network rules, the levels of
// received voice notes, and the upkeep after a connect and on the user's
// request (the local copies removed).
//
// The media type and file id of a stored row come from a peer; they name a
// folder and a file only through `moveIntoMediaFolder` and
// `copyIntoMediaFolder`, which refuse anything but the six kinds and plain
// ids.
//
// Threads: main thread only, like its view model; decodes and downloads run
// on the view model's pool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatViewModel;

class ChatMedia {
 public:
  // `vm` owns the media and outlives them.
  explicit ChatMedia(ChatViewModel& vm);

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

 private:
  // Measures a received voice note's levels off the main thread.
  void startVoiceWaveform(const QString& path, const std::string& fileId);

  ChatViewModel& vm_;
  bool mediaMaintained_ = false;
};

}  // namespace kandro::chat
