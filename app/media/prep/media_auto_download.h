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
// Each satisfied report posts the app notification `networkAvailable` on the
// bus it is made with (every time, not only on a change): this object is the
// one poster of that notice for network paths coming back.
//
// Thread safety: `shouldAutoDownload` may be called from any thread; the two
// facts are guarded by one lock and each read in one locked step. Reports may
// come from any thread; a report that arrives after the object is gone is
// dropped.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "app/media/prep/network_path.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::media {

class MediaAutoDownload {
 public:
  // Starts `source` at once; no source: cheap and unconstrained for good.
  // `notices` (none: nothing is posted) must outlive the rules.
  MediaAutoDownload(std::unique_ptr<NetworkPathSource> source, app::AppNotifications* notices);
  ~MediaAutoDownload();
  MediaAutoDownload(const MediaAutoDownload&) = delete;
  MediaAutoDownload& operator=(const MediaAutoDownload&) = delete;

  bool shouldAutoDownload(std::string_view kind) const;

 private:
  struct PathState {
    std::mutex lock;
    bool cheap = true;
    bool constrained = false;
    app::AppNotifications* notices = nullptr;  // set once, before the source starts
  };
  static void apply(PathState& state, const NetworkPath& path);

  std::shared_ptr<PathState> state_;
  std::unique_ptr<NetworkPathSource> source_;
};

// The rules over the system's network paths (NetworkManager), made on first
// use, from any thread, and kept as long as this holder: the network watch
// starts when the rules are first asked for. The app's start holds the run's
// one.
class SystemMediaAutoDownload {
 public:
  // The rules post on `notices`, which must outlive the holder.
  explicit SystemMediaAutoDownload(app::AppNotifications& notices) : notices_(notices) {}

  MediaAutoDownload& rules();

 private:
  app::AppNotifications& notices_;
  std::once_flag made_;
  std::unique_ptr<MediaAutoDownload> rules_;
};

}  // namespace kandro::media
