// The compressed video samples of a looping clip, read once per path, and
// the cache that shares them between every view of that path (the app's start
// makes one and gives it to the QML engine its players come from).
//
// A clip may hold at most 12,582,912 bytes of samples (exactly that many
// is allowed); the cache keeps at most 50,331,648 bytes of samples and lets
// go of the entries used longest ago beyond that. A later store under a path
// replaces the earlier entry.
//
// Thread safety: `ClipFrames` is immutable once built and shared read-only;
// `ClipFrameCache` locks for each call and may be used from any thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTransform>

namespace kandro::media {

inline constexpr std::int64_t kClipSampleLimit = 12'582'912;
inline constexpr std::int64_t kClipCacheLimit = 50'331'648;

// One compressed sample (an access unit of the clip's video track).
struct ClipSample {
  QByteArray data;
  // Presentation and decoding time and duration in microseconds from the
  // track's start.
  std::int64_t ptsUs = 0;
  std::int64_t dtsUs = 0;
  std::int64_t durationUs = 0;
  bool key = false;
};

struct ClipFrames {
  std::vector<ClipSample> samples;
  // The track's duration: the period of the loop.
  std::int64_t lengthUs = 0;
  // The coded size turned for display, both sides positive.
  QSize shownSize;
  // The display turn without translation.
  QTransform turn;
  // The summed size of the samples: the cache cost.
  std::int64_t bytes = 0;
  // The codec's setup data (for example H.264 parameter sets).
  QByteArray codecConfig;
  int codecId = 0;
};

// Sums the sample sizes of a clip as it is read. Samples without data are
// skipped and do not count.
class ClipSampleBudget {
 public:
  // False once the total is above the limit: the whole clip is refused.
  bool add(std::int64_t sampleBytes);
  std::int64_t total() const { return total_; }

 private:
  std::int64_t total_ = 0;
};

class ClipFrameCache : public QObject {
  Q_OBJECT

 public:
  explicit ClipFrameCache(std::int64_t costLimit = kClipCacheLimit) : limit_(costLimit) {}

  std::shared_ptr<const ClipFrames> find(const QString& path);
  // Stores `frames` under `path` with its byte total as cost, replacing an
  // entry already there; an entry costing more than the limit is not kept.
  void store(const QString& path, std::shared_ptr<const ClipFrames> frames);
  std::int64_t totalCost() const;
  void clear();

 private:
  struct Entry {
    QString path;
    std::shared_ptr<const ClipFrames> frames;
  };
  void removeLocked(const QString& path);

  const std::int64_t limit_;
  mutable std::mutex mutex_;
  // Most recently used first.
  std::list<Entry> order_;
  std::unordered_map<QString, std::list<Entry>::iterator> index_;
  std::int64_t cost_ = 0;
};

}  // namespace kandro::media
