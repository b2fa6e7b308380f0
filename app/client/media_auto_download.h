// `MediaAutoDownload`: whether an incoming media file is fetched at once, by
// its media kind and the current network path, and the watch on that path
// that posts `networkAvailable` each time the path reports itself usable.
//
// The path comes from Qt's network information backend: usable is
// "online", expensive is "metered"; this desktop knows no low-data mode, so
// the path is never constrained.
//
// Thread safety: `shouldAutoDownload` may be called from any thread (the
// flags are guarded by a mutex); the watch runs on the main thread, and
// `networkAvailable` is posted there.
#pragma once

#include <mutex>

#include <QObject>
#include <QString>

namespace kandro::app {

inline constexpr const char* kAutoDownloadVideosOnCellularKey = "mediaAutoDownloadVideosOnCellular";

class MediaAutoDownload : public QObject {
  Q_OBJECT

 public:
  // The app's instance, made on first use on the main thread; it watches the
  // network from then on.
  static MediaAutoDownload& shared();

  // `watchNetwork` false: the path changes only through `pathUpdated`.
  explicit MediaAutoDownload(bool watchNetwork, QObject* parent = nullptr);

  // "photo", "voice", "gif", "sticker": yes; "video_note": unless the path
  // is constrained; "video": on a cheap path, else the user setting
  // "mediaAutoDownloadVideosOnCellular" (false when absent); others: no.
  bool shouldAutoDownload(const QString& kind) const;

  // One report of the current path.
  void pathUpdated(bool satisfied, bool expensive, bool constrained);

 private:
  void reportCurrentPath();

  mutable std::mutex mu_;
  bool cheap_ = true;         // guarded by mu_
  bool constrained_ = false;  // guarded by mu_
};

}  // namespace kandro::app
