#include "app/notes/voice_player.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QPointer>

#include "app/client/app_notifications.h"
#include "app/notes/voice_cache.h"

namespace kandro::notes {

VoicePlayer::VoicePlayer(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  // Loads run one at a time and hand back their results in the order the
  // notes were asked for.
  pool_.setMaxThreadCount(1);
  timer_.setInterval(kPositionIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &VoicePlayer::refreshPosition);
  QPointer<VoicePlayer> guard(this);
  source_.onEnd = [guard](uint64_t generation) {
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, generation] {
          if (guard) guard->ended(generation);
        },
        Qt::QueuedConnection);
  };
}

VoicePlayer::~VoicePlayer() {
  if (deps_.output) deps_.output->stop();
  pool_.waitForDone();
}

void VoicePlayer::toggle(const QString& fileId, const QString& path) {
  if (fileId_ == fileId && isPlaying_) {
    pause();
    return;
  }
  if (deps_.callIsIdle && !deps_.callIsIdle()) return;
  if (fileId_ == fileId && samples_) {
    const int64_t frame = startFrame_ + std::max<int64_t>(0, source_.framesPlayed());
    // A paused note sought to its end starts over instead of staying silent.
    playFrom(frame < frameCount() ? frame : 0);
    return;
  }
  stop();
  setFileId(fileId);
  load(fileId, path);
}

void VoicePlayer::load(const QString& fileId, const QString& path) {
  QPointer<VoicePlayer> guard(this);
  const QString folder = deps_.cacheFolder;
  pool_.start([guard, fileId, path, folder] {
    const QString cachePath = voiceCacheURL(fileId, folder);
    QByteArray levels;
    if (!QFileInfo::exists(cachePath)) {
      const auto decoded = decodeVoiceToPCM(path, fileId, folder);
      if (!decoded) return;
      levels = QByteArray(reinterpret_cast<const char*>(decoded->levels.data()),
                          static_cast<qsizetype>(decoded->levels.size()));
    }
    std::optional<std::vector<float>> read = readVoiceCache(cachePath);
    if (!read || read->empty()) return;
    auto samples = std::make_shared<const std::vector<float>>(std::move(*read));
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, fileId, samples, levels] {
          if (guard) guard->applyLoad(fileId, samples, levels);
        },
        Qt::QueuedConnection);
  });
}

void VoicePlayer::applyLoad(const QString& fileId,
                            std::shared_ptr<const std::vector<float>> samples,
                            const QByteArray& levels) {
  if (fileId_ != fileId) return;  // another note was started meanwhile
  if (!levels.isEmpty() && onWaveform) onWaveform(fileId, levels);
  samples_ = std::move(samples);
  setDuration(static_cast<double>(frameCount()) / kVoiceCacheRate);
  playFrom(0);
  emit loaded(fileId);
}

void VoicePlayer::playFrom(int64_t frame) {
  if (!samples_ || frame >= frameCount()) return;
  const uint64_t generation = ++generation_;
  source_.stop();
  startFrame_ = std::max<int64_t>(0, frame);
  source_.schedule(samples_, startFrame_, generation, rate_);
  if (deps_.output && !deps_.output->isRunning()) {
    (void)deps_.output->start([this](float* out, size_t frames) { source_.pull(out, frames); });
  }
  setPlaying(true);
  timer_.start();
}

void VoicePlayer::ended(uint64_t generation) {
  if (generation != generation_) return;
  source_.stop();
  timer_.stop();
  setPlaying(false);
  startFrame_ = 0;
  setPosition(0);
  if (!fileId_.isEmpty() && deps_.notices != nullptr) {
    deps_.notices->post([id = fileId_](app::AppNotifications& bus) { emit bus.mediaFinished(id); });
  }
}

void VoicePlayer::pause() {
  if (!isPlaying_) return;
  startFrame_ += std::max<int64_t>(0, source_.framesPlayed());
  ++generation_;
  source_.stop();
  setPlaying(false);
  timer_.stop();
}

void VoicePlayer::stop() {
  ++generation_;
  source_.stop();
  timer_.stop();
  setPlaying(false);
  samples_.reset();
  setFileId(QString());
  startFrame_ = 0;
  setPosition(0);
  setDuration(0);
}

void VoicePlayer::seek(const QString& fileId, double fraction) {
  if (fileId != fileId_ || !samples_) return;
  const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const auto frame = static_cast<int64_t>(static_cast<double>(frameCount()) * clamped);
  if (isPlaying_) {
    playFrom(frame);
    return;
  }
  startFrame_ = frame;
  setPosition(static_cast<double>(frame) / kVoiceCacheRate);
}

void VoicePlayer::cycleRate() {
  rate_ = rate_ >= 2.0f ? 1.0f : rate_ + 0.5f;
  source_.setRate(rate_);
  emit rateChanged();
}

double VoicePlayer::progress(const QString& fileId) const {
  if (fileId != fileId_ || duration_ <= 0) return 0;
  return std::min(position_ / duration_, 1.0);
}

void VoicePlayer::refreshPosition() {
  if (!samples_) return;
  setPosition(static_cast<double>(startFrame_ + std::max<int64_t>(0, source_.framesPlayed())) /
              kVoiceCacheRate);
}

void VoicePlayer::setFileId(const QString& v) {
  if (fileId_ == v) return;
  fileId_ = v;
  emit fileIdChanged();
}

void VoicePlayer::setPlaying(bool v) {
  if (isPlaying_ == v) return;
  isPlaying_ = v;
  emit isPlayingChanged();
}

void VoicePlayer::setPosition(double v) {
  if (position_ == v) return;
  position_ = v;
  emit positionChanged();
}

void VoicePlayer::setDuration(double v) {
  if (duration_ == v) return;
  duration_ = v;
  emit durationChanged();
}

}  // namespace kandro::notes
