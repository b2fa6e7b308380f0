#include "app/notes/video_note_bubble_model.h"

#include "app/client/app_notifications.h"
#include "app/media/prep/media_folders.h"
#include "app/notes/recording_strip_rules.h"
#include "app/notes/video_note_rules.h"

namespace kandro::notes {

VideoNoteBubbleModel::VideoNoteBubbleModel(QObject* parent) : QObject(parent) {}

VideoNoteBubbleModel::VideoNoteBubbleModel(app::AppNotifications& notices, QObject* parent)
    : QObject(parent) {
  notices_.follow(&notices);
}

void VideoNoteBubbleModel::setPlayback(VideoNotePlayback* p) {
  if (playback_ == p) return;
  if (playback_) {
    disconnect(playback_, nullptr, this, nullptr);
    playback_->onEnd = nullptr;
  }
  playback_ = p;
  if (p) {
    connect(p, &VideoNotePlayback::stateChanged, this, &VideoNoteBubbleModel::changed);
    // The end is announced under the id the note had when it was shown.
    p->onEnd = [self = QPointer<VideoNoteBubbleModel>(this)] {
      if (!self) return;
      self->notices_.post(
          [id = self->fileId_](app::AppNotifications& bus) { emit bus.mediaFinished(id); });
    };
  }
  emit changed();
}

void VideoNoteBubbleModel::setChain(MediaChain* c) {
  if (chain_ == c) return;
  if (chain_) disconnect(chain_, nullptr, this, nullptr);
  chain_ = c;
  if (c) {
    connect(c, &MediaChain::heardChanged, this, &VideoNoteBubbleModel::changed);
    connect(c, &MediaChain::playRequestChanged, this, &VideoNoteBubbleModel::onPlayRequest);
    connect(c, &MediaChain::recordingsChanged, this, &VideoNoteBubbleModel::silence);
  }
  emit changed();
}

void VideoNoteBubbleModel::setFocus(VideoNoteFocus* f) {
  if (focus_ == f) return;
  if (focus_) disconnect(focus_, nullptr, this, nullptr);
  focus_ = f;
  if (f) connect(f, &VideoNoteFocus::focusChanged, this, &VideoNoteBubbleModel::changed);
  emit changed();
}

bool VideoNoteBubbleModel::present() const {
  return !localPath_.isEmpty() && media::resolveMediaPath(localPath_.toStdString()).has_value();
}

QString VideoNoteBubbleModel::icon() const {
  return videoNoteIcon({transferProgress_ >= 0, uploadFailed_, present(), playing(), expired_});
}

bool VideoNoteBubbleModel::showsDuration() const { return durationMs_ >= 0 && !playing(); }

QString VideoNoteBubbleModel::durationText() const {
  return durationMs_ >= 0 ? noteTime(static_cast<double>(durationMs_ / 1000)) : QString();
}

bool VideoNoteBubbleModel::showsUnheard() const {
  return durationMs_ >= 0 && unheard_ && !(chain_ && chain_->heard(fileId_));
}

bool VideoNoteBubbleModel::focused() const {
  return focus_ && !fileId_.isEmpty() && focus_->focusedId() == fileId_;
}

QString VideoNoteBubbleModel::posterSource() const {
  const QByteArray image =
      QByteArray::fromBase64(thumbText_.toLatin1(), QByteArray::Base64UrlEncoding);
  if (image.isEmpty()) return {};
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.toBase64());
}

void VideoNoteBubbleModel::tap() {
  if (transferProgress_ >= 0) return;
  if (uploadFailed_) {
    emit retryRequested();
    return;
  }
  if (present()) {
    store::UIChatMessage::MediaInfo info;
    info.fileId = fileId_.toStdString();
    info.type = "video_note";
    info.isOutgoing = outgoing_;
    announcePlayed(notices_.bus(), info);
    // The stored path is what was found on disk; the resolved one if moved.
    const auto path = media::resolveMediaPath(localPath_.toStdString());
    if (playback_) playback_->toggle(QString::fromStdString(path.value_or("")));
    return;
  }
  if (!expired_) emit downloadRequested();
}

void VideoNoteBubbleModel::doubleTap() {
  if (!present() || !focus_) return;
  if (playback_) playback_->stop();
  const auto path = media::resolveMediaPath(localPath_.toStdString());
  focus_->open(fileId_, QString::fromStdString(path.value_or("")), outgoing_);
}

void VideoNoteBubbleModel::silence() {
  if (playback_) playback_->stop();
}

void VideoNoteBubbleModel::onPlayRequest() {
  if (!chain_ || fileId_.isEmpty() || chain_->playRequest() != fileId_) return;
  chain_->setPlayRequest(QString());
  if (!present()) return;
  if (!playing()) tap();
}

}  // namespace kandro::notes
