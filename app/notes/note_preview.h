// NotePreview: the finished note the recorder holds between its recording
// and its sending or removal: the prepared media (path, type, file id,
// length and waveform for the voice preview's bubble) and the playback of a
// video note's preview.
//
// Thread safety: a main-thread object.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/media/prep/media_preparation.h"
#include "app/notes/video_note_playback.h"

namespace kandro::notes {

class VoicePlayer;

class NotePreview : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the message recorder")
  Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  Q_PROPERTY(QString type READ type NOTIFY changed)
  Q_PROPERTY(QString fileId READ fileId NOTIFY changed)
  Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
  Q_PROPERTY(QByteArray thumb READ thumb NOTIFY changed)
  // The playback of a finished video note's preview.
  Q_PROPERTY(kandro::notes::VideoNotePlayback* videoPlayback READ videoPlayback CONSTANT)

 public:
  // The video preview's playback follows the call state and the voice player.
  NotePreview(std::function<bool()> callIsIdle, VoicePlayer* player, QObject* parent = nullptr);
  ~NotePreview() override;

  const std::optional<media::PreparedMedia>& note() const { return note_; }
  bool hasNote() const { return note_.has_value(); }
  QString path() const { return note_ ? note_->fileURL : QString(); }
  QString type() const;
  QString fileId() const;
  // The note's length, -1 when it has none.
  qint64 durationMs() const;
  // The voice note's waveform, empty when there is none.
  QByteArray thumb() const;
  VideoNotePlayback* videoPlayback() const { return videoPlayback_.get(); }

  // Holds `note`, or nothing (and tells it either way).
  void set(std::optional<media::PreparedMedia> note);

 signals:
  void changed();

 private:
  std::optional<media::PreparedMedia> note_;
  std::unique_ptr<VideoNotePlayback> videoPlayback_;
};

}  // namespace kandro::notes
