#include "app/notes/note_preview.h"

#include "app/notes/recording_strip_rules.h"

namespace kandro::notes {

NotePreview::NotePreview(std::function<bool()> callIsIdle, VoicePlayer* player, QObject* parent)
    : QObject(parent) {
  VideoNotePlayback::Deps deps;
  deps.callIsIdle = std::move(callIsIdle);
  deps.voicePlayer = player;
  videoPlayback_ = std::make_unique<VideoNotePlayback>(std::move(deps));
}

NotePreview::~NotePreview() = default;

QString NotePreview::type() const {
  return note_ ? QString::fromStdString(note_->payload.type) : QString();
}

QString NotePreview::fileId() const {
  return note_ ? QString::fromStdString(note_->payload.fileId) : QString();
}

qint64 NotePreview::durationMs() const {
  return note_ && note_->payload.durationMs ? *note_->payload.durationMs : -1;
}

QByteArray NotePreview::thumb() const {
  if (!note_) return {};
  const auto info = voicePreviewInfo(note_->payload, note_->fileURL);
  if (!info.thumb) return {};
  return QByteArray(reinterpret_cast<const char*>(info.thumb->data()),
                    static_cast<qsizetype>(info.thumb->size()));
}

void NotePreview::set(std::optional<media::PreparedMedia> note) {
  note_ = std::move(note);
  emit changed();
}

}  // namespace kandro::notes
