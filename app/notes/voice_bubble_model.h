// VoiceBubbleModel: the state behind one voice bubble. The message row sets
// the note's media as properties; the model follows the shared player and
// chain and answers the bubble's symbol, bars, time and speed text, and runs
// its tap and seek.
//
// The tap plays the file where it is now (the stored path re-anchored under
// the current media folder), not the stored path itself.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/notes/media_chain.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {

class VoiceBubbleModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::notes::VoicePlayer* player READ player WRITE setPlayer NOTIFY changed)
  Q_PROPERTY(kandro::notes::MediaChain* chain READ chain WRITE setChain NOTIFY changed)
  Q_PROPERTY(QString fileId READ fileId WRITE setFileId NOTIFY changed)
  // Milliseconds; negative when the message has none.
  Q_PROPERTY(qint64 durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
  Q_PROPERTY(QByteArray thumb READ thumb WRITE setThumb NOTIFY changed)
  // The levels as the message rows carry them: base64url text; used while
  // `thumb` is empty.
  Q_PROPERTY(QString thumbText READ thumbText WRITE setThumbText NOTIFY changed)
  Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY changed)
  Q_PROPERTY(bool expired MEMBER expired_ NOTIFY changed)
  Q_PROPERTY(bool uploadFailed MEMBER uploadFailed_ NOTIFY changed)
  Q_PROPERTY(bool unheard MEMBER unheard_ NOTIFY changed)
  Q_PROPERTY(bool outgoing MEMBER outgoing_ NOTIFY changed)
  // The download's progress 0...1; negative while no download runs.
  Q_PROPERTY(double downloadProgress MEMBER downloadProgress_ NOTIFY changed)

  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QList<double> levels READ levels NOTIFY changed)
  Q_PROPERTY(double played READ played NOTIFY changed)
  Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
  Q_PROPERTY(bool showUnheard READ showUnheard NOTIFY changed)
  Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY changed)
  Q_PROPERTY(bool canSeek READ canSeek NOTIFY changed)
  Q_PROPERTY(QString rateText READ rateLabel NOTIFY changed)

 public:
  explicit VoiceBubbleModel(QObject* parent = nullptr);

  VoicePlayer* player() const { return player_; }
  void setPlayer(VoicePlayer* p);
  MediaChain* chain() const { return chain_; }
  void setChain(MediaChain* c);
  QString fileId() const { return fileId_; }
  void setFileId(const QString& v);
  qint64 durationMs() const { return durationMs_; }
  void setDurationMs(qint64 v);
  QByteArray thumb() const { return thumb_; }
  void setThumb(const QByteArray& v);
  QString thumbText() const { return thumbText_; }
  void setThumbText(const QString& v);
  QString localPath() const { return localPath_; }
  void setLocalPath(const QString& v);

  QString symbol() const;
  QList<double> levels() const;
  double played() const;
  QString timeText() const;
  bool showUnheard() const;
  bool isCurrent() const;
  bool canSeek() const { return isCurrent() && !resolvedPath().isEmpty(); }
  QString rateLabel() const;

  // The play button: nothing while downloading; retry a failed upload; play
  // or pause a present file; else download unless expired.
  Q_INVOKABLE void tap();
  // A drag on the waveform at `fraction` of its width.
  Q_INVOKABLE void seek(double fraction);

 signals:
  void changed();
  void downloadRequested();
  void retryRequested();

 private:
  QString resolvedPath() const;

  QPointer<VoicePlayer> player_;
  QPointer<MediaChain> chain_;
  QString fileId_;
  qint64 durationMs_ = -1;
  QByteArray thumb_;
  QString thumbText_;
  QByteArray thumbFromText_;
  QString localPath_;
  bool expired_ = false;
  bool uploadFailed_ = false;
  bool unheard_ = false;
  bool outgoing_ = false;
  double downloadProgress_ = -1;
};

}  // namespace kandro::notes
