#include "app/media/view/clip_frame_cache.h"

namespace kandro::media {

bool ClipSampleBudget::add(std::int64_t sampleBytes) {
  if (sampleBytes > 0) total_ += sampleBytes;
  return total_ <= kClipSampleLimit;
}

std::shared_ptr<const ClipFrames> ClipFrameCache::find(const QString& path) {
  std::lock_guard lock(mutex_);
  const auto it = index_.find(path);
  if (it == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->frames;
}

void ClipFrameCache::store(const QString& path, std::shared_ptr<const ClipFrames> frames) {
  if (!frames) return;
  std::lock_guard lock(mutex_);
  removeLocked(path);
  if (frames->bytes > limit_) return;
  order_.push_front(Entry{path, std::move(frames)});
  index_[path] = order_.begin();
  cost_ += order_.front().frames->bytes;
  while (cost_ > limit_ && !order_.empty()) {
    const QString oldest = order_.back().path;
    removeLocked(oldest);
  }
}

std::int64_t ClipFrameCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return cost_;
}

void ClipFrameCache::clear() {
  std::lock_guard lock(mutex_);
  order_.clear();
  index_.clear();
  cost_ = 0;
}

void ClipFrameCache::removeLocked(const QString& path) {
  const auto it = index_.find(path);
  if (it == index_.end()) return;
  cost_ -= it->second->frames->bytes;
  order_.erase(it->second);
  index_.erase(it);
}

}  // namespace kandro::media
