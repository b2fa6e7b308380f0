// VideoNoteBubbleModel: what a round video-note bubble shows and does, from
// the message's media, its own playback, the shared chain and the chat's
// focus. A click plays or pauses a note on disk (announcing a received one
// as played), downloads one that is not, or retries a failed upload; a
// double click enlarges a note on disk. The chain's play request naming the
// note starts it; a recording starting silences it, and the note's end is
// announced as "mediaFinished". It announces on the bus it is made with, or
// else on the bus of the QML engine that made it (none: nowhere).
//
// Thread safety: a main-thread object.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/client/followed_notices.h"
#include "app/notes/media_chain.h"
#include "app/notes/video_note_focus.h"
#include "app/notes/video_note_playback.h"

namespace kandro::notes {

class VideoNoteBubbleModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(
      kandro::notes::VideoNotePlayback* playback READ playback WRITE setPlayback NOTIFY changed)
  Q_PROPERTY(kandro::notes::MediaChain* chain READ chain WRITE setChain NOTIFY changed)
  // None where enlarging is not offered.
  Q_PROPERTY(kandro::notes::VideoNoteFocus* focus READ focus WRITE setFocus NOTIFY changed)
  Q_PROPERTY(QString fileId MEMBER fileId_ NOTIFY changed)
  // Negative while unknown.
  Q_PROPERTY(qint64 durationMs MEMBER durationMs_ NOTIFY changed)
  // The still picture as base64url text (the message rows' form).
  Q_PROPERTY(QString thumbText MEMBER thumbText_ NOTIFY changed)
  Q_PROPERTY(QString localPath MEMBER localPath_ NOTIFY changed)
  Q_PROPERTY(bool expired MEMBER expired_ NOTIFY changed)
  Q_PROPERTY(bool uploadFailed MEMBER uploadFailed_ NOTIFY changed)
  Q_PROPERTY(bool unheard MEMBER unheard_ NOTIFY changed)
  Q_PROPERTY(bool outgoing MEMBER outgoing_ NOTIFY changed)
  // A transfer's progress 0...1; negative while none runs.
  Q_PROPERTY(double transferProgress MEMBER transferProgress_ NOTIFY changed)

  Q_PROPERTY(bool present READ present NOTIFY changed)
  // The state icon's symbol (videoNoteIcon), "progress" for the ring.
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(bool showsDuration READ showsDuration NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(bool showsUnheard READ showsUnheard NOTIFY changed)
  // The note is enlarged in the focus view (its bubble is hidden).
  Q_PROPERTY(bool focused READ focused NOTIFY changed)
  // The still picture as an image source; empty without one.
  Q_PROPERTY(QString posterSource READ posterSource NOTIFY changed)

 public:
  explicit VideoNoteBubbleModel(QObject* parent = nullptr);
  // `notices` must outlive the model.
  explicit VideoNoteBubbleModel(app::AppNotifications& notices, QObject* parent = nullptr);

  void classBegin() override { notices_.followEngineOf(this); }
  void componentComplete() override {}

  VideoNotePlayback* playback() const { return playback_; }
  void setPlayback(VideoNotePlayback* p);
  MediaChain* chain() const { return chain_; }
  void setChain(MediaChain* c);
  VideoNoteFocus* focus() const { return focus_; }
  void setFocus(VideoNoteFocus* f);

  bool present() const;
  QString icon() const;
  bool showsDuration() const;
  QString durationText() const;
  bool showsUnheard() const;
  bool focused() const;
  QString posterSource() const;

  Q_INVOKABLE void tap();
  Q_INVOKABLE void doubleTap();
  // Ends the playback, as when the bubble leaves the screen.
  Q_INVOKABLE void silence();

 signals:
  void changed();
  void downloadRequested();
  void retryRequested();

 private:
  void onPlayRequest();
  bool playing() const { return playback_ && playback_->isPlaying(); }

  QPointer<VideoNotePlayback> playback_;
  QPointer<MediaChain> chain_;
  QPointer<VideoNoteFocus> focus_;
  QString fileId_;
  qint64 durationMs_ = -1;
  QString thumbText_;
  QString localPath_;
  bool expired_ = false;
  bool uploadFailed_ = false;
  bool unheard_ = false;
  bool outgoing_ = false;
  double transferProgress_ = -1;
  app::FollowedNotices notices_;
};

}  // namespace kandro::notes
