// `LocalMediaCleaner`: removes this computer's copies of received and sent
// files while the messages stay. A cleared message keeps its row with no
// local file (`filePath` none, `fileState` done), so a tap downloads the file
// again while the server still has it.
//
// Files in transfer survive every clear and prune: a message whose `fileId`
// is none, is named by `inTransfer`, or whose `fileState` is downloading or
// uploaded keeps its file, and a folder sweep leaves entries named after a
// file id in transfer. The app keeps no register of transfers yet, so the
// rows in state downloading name the files in transfer too.
//
// After a change the store is saved once; the store announces the chats
// that changed. Failed deletions are ignored: the file
// stays and shows up again at the next measurement.
//
// Thread safety: main thread only (the store's context lives there).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/store/chat_message.h"
#include "app/store/value.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::media {

// Whether the local file of `message` has outlived the "mediaKeepDays"
// setting at `now`: never while the setting is below 1, else when the
// message is older than that many days.
bool isMediaExpired(const store::KandroChatMessage& message, store::Date now);

class LocalMediaCleaner {
 public:
  using InTransfer = std::function<std::set<std::string>()>;

  // Works on `storage`; `inTransfer` names the file ids being sent or
  // received (none when not given).
  explicit LocalMediaCleaner(store::StorageService& storage, InTransfer inTransfer = {});

  // Deletes the local files of the media messages that `accept` takes.
  void removeLocalMedia(const std::function<bool(const store::KandroChatMessage&)>& accept);
  // The local files of one media kind ("photo", "video", …) or, with none,
  // of every kind: the messages' files, then the entries of the kind folders.
  void clearMedia(const std::optional<std::string>& kind);
  // The downloaded files of file messages; the whole downloads folder too
  // when no file is in transfer. Media files stay.
  void clearDownloadedFiles();

 private:
  std::set<std::string> transfers() const;
  // Clears the local file of each media message `accept` takes.
  void clearMediaRows(const std::function<bool(const store::KandroChatMessage&)>& accept,
                      const std::set<std::string>& transfers);
  void finish(const std::set<store::Uuid>& changedChats);

  store::StorageService& storage_;
  InTransfer inTransfer_;
};

}  // namespace kandro::media
