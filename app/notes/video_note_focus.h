// VideoNoteFocus: which video note of a chat screen is enlarged. The screen
// makes one and hands it to every video-note bubble; a bubble opens its note
// here, the enlarged view closes it. Only one note is enlarged at a time.
// It announces on the bus it is made with, or else on the bus of the QML
// engine that made it (none: nowhere).
//
// Thread safety: a main-thread object.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "app/client/followed_notices.h"

namespace kandro::notes {

class VideoNoteFocus : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The enlarged note's file id; empty while none is enlarged.
  Q_PROPERTY(QString focusedId READ focusedId NOTIFY focusChanged)
  Q_PROPERTY(QString localPath READ localPath NOTIFY focusChanged)
  Q_PROPERTY(bool outgoing READ outgoing NOTIFY focusChanged)
  // The item the enlarged note grows out of and shrinks back into (its
  // bubble), set by the bubble before it opens the note; null when none is
  // known or it has gone. Cleared when the note closes.
  Q_PROPERTY(QQuickItem* origin READ origin WRITE setOrigin NOTIFY originChanged)

 public:
  explicit VideoNoteFocus(QObject* parent = nullptr) : QObject(parent) {}
  // `notices` must outlive the focus.
  explicit VideoNoteFocus(app::AppNotifications& notices, QObject* parent = nullptr)
      : QObject(parent) {
    notices_.follow(&notices);
  }

  void classBegin() override { notices_.followEngineOf(this); }
  void componentComplete() override {}

  QString focusedId() const { return focusedId_; }
  QString localPath() const { return localPath_; }
  bool outgoing() const { return outgoing_; }
  QQuickItem* origin() const { return origin_; }
  void setOrigin(QQuickItem* item);

  // Enlarges the note `fileId` stored at `localPath` (empty: not on disk).
  Q_INVOKABLE void open(const QString& fileId, const QString& localPath, bool outgoing);
  Q_INVOKABLE void close();
  // Announces the enlarged note as played when it was received.
  Q_INVOKABLE void announcePlayed() const;

 signals:
  void focusChanged();
  void originChanged();

 private:
  QString focusedId_;
  QString localPath_;
  bool outgoing_ = false;
  QPointer<QQuickItem> origin_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::notes
