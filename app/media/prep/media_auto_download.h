// Which incoming media are fetched without a click.
//
//   "photo", "voice", "gif", "sticker"  always
//   "video_note"                        unless the path is constrained
//   "video"                             on a cheap path (satisfied, neither
//                                       expensive nor constrained); otherwise
//                                       the `mediaAutoDownloadVideosOnCellular`
//                                       user setting (false when absent or not
//                                       a Boolean)
//   anything else                       never
//
// Kinds are compared exactly. Before the first path report, and for good
// without a path source, the path counts as cheap and unconstrained.
//
// Each satisfied report calls the `networkAvailable` it is made with (every
// time, not only on a change), on the thread of the report: the system's
// rules are the app's one teller of network paths coming back.
//
// Thread safety: `shouldAutoDownload` may be called from any thread; the two
// facts are guarded by one lock and each read in one locked step. Reports may
// come from any thread; a report that arrives after the object is gone is
// dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <QObject>

#include "app/media/prep/network_path.h"

namespace kandro::media {

class MediaAutoDownload {
 public:
  // Starts `source` at once; no source: cheap and unconstrained for good.
  // `networkAvailable` (none: nobody is told) may be called on any thread.
  MediaAutoDownload(std::unique_ptr<NetworkPathSource> source,
                    std::function<void()> networkAvailable);
  ~MediaAutoDownload();
  MediaAutoDownload(const MediaAutoDownload&) = delete;
  MediaAutoDownload& operator=(const MediaAutoDownload&) = delete;

  bool shouldAutoDownload(std::string_view kind) const;

 private:
  struct PathState {
    std::mutex lock;
    bool cheap = true;
    bool constrained = false;
    std::function<void()> networkAvailable;  // set once, before the source starts
  };
  static void apply(PathState& state, const NetworkPath& path);

  std::shared_ptr<PathState> state_;
  std::unique_ptr<NetworkPathSource> source_;
};

// The rules over the system's network paths (NetworkManager), made on first
// use, from any thread, and kept as long as this holder: the network watch
// starts when the rules are first asked for. The app's start holds the run's
// one; the root hears its `networkAvailable`.
class SystemMediaAutoDownload : public QObject {
  Q_OBJECT

 public:
  SystemMediaAutoDownload() = default;

  MediaAutoDownload& rules();

 signals:
  // A satisfied network path was reported; emitted on the network watch's
  // thread, so a receiver on another thread hears it queued.
  void networkAvailable();

 private:
  std::once_flag made_;
  std::unique_ptr<MediaAutoDownload> rules_;
};

}  // namespace kandro::media
