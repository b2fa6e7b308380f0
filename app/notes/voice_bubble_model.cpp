#include "app/notes/voice_bubble_model.h"

#include "app/media/prep/media_folders.h"
#include "app/notes/recording_strip_rules.h"
#include "app/notes/voice_bubble_rules.h"

namespace kandro::notes {

VoiceBubbleModel::VoiceBubbleModel(QObject* parent) : QObject(parent) {}

void VoiceBubbleModel::setPlayer(VoicePlayer* p) {
  if (player_ == p) return;
  if (player_) disconnect(player_, nullptr, this, nullptr);
  player_ = p;
  if (p) {
    for (auto signal : {&VoicePlayer::fileIdChanged, &VoicePlayer::isPlayingChanged,
                        &VoicePlayer::positionChanged, &VoicePlayer::durationChanged,
                        &VoicePlayer::rateChanged}) {
      connect(p, signal, this, &VoiceBubbleModel::changed);
    }
  }
  emit changed();
}

void VoiceBubbleModel::setChain(MediaChain* c) {
  if (chain_ == c) return;
  if (chain_) disconnect(chain_, nullptr, this, nullptr);
  chain_ = c;
  if (c) connect(c, &MediaChain::heardChanged, this, &VoiceBubbleModel::changed);
  emit changed();
}

void VoiceBubbleModel::setFileId(const QString& v) {
  if (fileId_ == v) return;
  fileId_ = v;
  emit changed();
}

void VoiceBubbleModel::setDurationMs(qint64 v) {
  if (durationMs_ == v) return;
  durationMs_ = v;
  emit changed();
}

void VoiceBubbleModel::setThumb(const QByteArray& v) {
  if (thumb_ == v) return;
  thumb_ = v;
  emit changed();
}

void VoiceBubbleModel::setThumbText(const QString& v) {
  if (thumbText_ == v) return;
  thumbText_ = v;
  thumbFromText_ = QByteArray::fromBase64(v.toLatin1(), QByteArray::Base64UrlEncoding);
  emit changed();
}

void VoiceBubbleModel::setLocalPath(const QString& v) {
  if (localPath_ == v) return;
  localPath_ = v;
  emit changed();
}

QString VoiceBubbleModel::resolvedPath() const {
  if (localPath_.isEmpty()) return {};
  const auto path = media::resolveMediaPath(localPath_.toStdString());
  return path ? QString::fromStdString(*path) : QString();
}

bool VoiceBubbleModel::isCurrent() const {
  return player_ && !fileId_.isEmpty() && player_->fileId() == fileId_;
}

QString VoiceBubbleModel::symbol() const {
  return bubbleSymbol({uploadFailed_, !resolvedPath().isEmpty(), isCurrent(),
                       player_ && player_->isPlaying(), expired_});
}

QList<double> VoiceBubbleModel::levels() const {
  const QByteArray& bytes = thumb_.isEmpty() ? thumbFromText_ : thumb_;
  if (bytes.isEmpty()) return bubbleLevels(std::nullopt);
  return bubbleLevels(store::Bytes(bytes.begin(), bytes.end()));
}

double VoiceBubbleModel::played() const { return player_ ? player_->progress(fileId_) : 0.0; }

QString VoiceBubbleModel::timeText() const {
  const bool current = isCurrent();
  return noteTime(
      bubbleSeconds(current, current && player_->isPlaying(), current ? player_->position() : 0.0,
                    durationMs_ >= 0 ? std::optional<int64_t>(durationMs_) : std::nullopt));
}

bool VoiceBubbleModel::showUnheard() const {
  return unheard_ && !(chain_ && chain_->heard(fileId_));
}

QString VoiceBubbleModel::rateLabel() const {
  return notes::rateText(player_ ? player_->rate() : 1.0f);
}

void VoiceBubbleModel::tap() {
  if (downloadProgress_ >= 0) return;
  if (uploadFailed_) {
    emit retryRequested();
    return;
  }
  const QString path = resolvedPath();
  if (!path.isEmpty() && player_) {
    store::UIChatMessage::MediaInfo info;
    info.fileId = fileId_.toStdString();
    info.type = "voice";
    info.isOutgoing = outgoing_;
    playVoiceNote(info, path.toStdString(), *player_);
    return;
  }
  if (!expired_) emit downloadRequested();
}

void VoiceBubbleModel::seek(double fraction) {
  if (canSeek()) player_->seek(fileId_, fraction);
}

}  // namespace kandro::notes
