#include "app/notes/video_note_playback.h"

#include <algorithm>
#include <cmath>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>

#include "app/notes/note_services.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {

namespace {

class QtVideoNoteMedia final : public VideoNoteMedia {
 public:
  QtVideoNoteMedia(const QString& path, QObject* videoSink) {
    player_.setAudioOutput(&audio_);
    if (auto* sink = qobject_cast<QVideoSink*>(videoSink)) player_.setVideoSink(sink);
    if (videoSink && !qobject_cast<QVideoSink*>(videoSink)) player_.setVideoOutput(videoSink);
    player_.setSource(QUrl::fromLocalFile(path));
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                     [this](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::EndOfMedia && onEnd) onEnd();
                     });
  }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void seek(double seconds) override { player_.setPosition(std::llround(seconds * 1000)); }
  double position() const override { return static_cast<double>(player_.position()) / 1000; }
  double duration() const override { return static_cast<double>(player_.duration()) / 1000; }
  void setVideoSink(QVideoSink* sink) override { player_.setVideoSink(sink); }

 private:
  QMediaPlayer player_;
  QAudioOutput audio_;
};

}  // namespace

std::unique_ptr<VideoNoteMedia> makeQtVideoNoteMedia(const QString& path, QObject* videoSink) {
  return std::make_unique<QtVideoNoteMedia>(path, videoSink);
}

VideoNotePlayback::VideoNotePlayback(QObject* parent) : VideoNotePlayback(Deps{}, parent) {
  deps_.callIsIdle = [this] { return !notes_ || notes_->callIsIdle(); };
}

VideoNotePlayback::VideoNotePlayback(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (!deps_.makeMedia) {
    deps_.makeMedia = [this](const QString& path) {
      return makeQtVideoNoteMedia(path, videoSink_.data());
    };
  }
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &VideoNotePlayback::tick);
}

VideoNotePlayback::~VideoNotePlayback() = default;

double VideoNotePlayback::progress() const {
  if (duration_ <= 0) return 0;
  return std::min(currentTime_ / duration_, 1.0);
}

void VideoNotePlayback::setVideoSink(QVideoSink* sink) {
  if (sink == videoSink_) return;
  videoSink_ = sink;
  if (media_) media_->setVideoSink(sink);
  emit videoSinkChanged();
}

void VideoNotePlayback::setNotes(NoteServices* services) {
  if (services == notes_) return;
  notes_ = services;
  emit notesChanged();
}

void VideoNotePlayback::toggle(const QString& path) {
  if (media_) {
    if (isPlaying_) {
      media_->pause();
      setPlaying(false);
    } else {
      media_->play();
      setPlaying(true);
    }
    return;
  }
  if (deps_.callIsIdle && !deps_.callIsIdle()) return;
  if (VoicePlayer* voice = notes_ ? notes_->player() : deps_.voicePlayer) voice->stop();
  if (!deps_.makeMedia) return;
  media_ = deps_.makeMedia(path);
  if (!media_) return;
  QPointer<VideoNotePlayback> guard(this);
  media_->onEnd = [guard] {
    if (guard) guard->ended();
  };
  timer_.start();
  media_->play();
  setPlaying(true);
  emit stateChanged();
}

void VideoNotePlayback::tick() {
  if (!media_) return;
  const double length = media_->duration();
  if (std::isfinite(length) && length > 0) duration_ = length;
  currentTime_ = media_->position();
  emit timeChanged();
}

void VideoNotePlayback::ended() {
  if (!media_) return;
  media_->pause();
  setPlaying(false);
  seek(0);
  if (onEnd) onEnd();
  emit finished();
}

void VideoNotePlayback::stop() {
  if (media_) media_->pause();
  timer_.stop();
  media_.reset();
  isPlaying_ = false;
  currentTime_ = 0;
  duration_ = 0;
  emit stateChanged();
  emit timeChanged();
}

void VideoNotePlayback::seek(double seconds) {
  if (!media_) return;
  currentTime_ = seconds;
  emit timeChanged();
  media_->seek(seconds);
}

void VideoNotePlayback::setPlaying(bool v) {
  if (isPlaying_ == v) return;
  isPlaying_ = v;
  emit stateChanged();
}

}  // namespace kandro::notes
