// `MediaViewerState`: the file the media viewer layer over the main window
// shows, if any: its path, whether it is a video, and whether it loops.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::root {

class MediaViewerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the root view model")
  Q_PROPERTY(bool hasViewed READ hasViewed NOTIFY viewedChanged)
  Q_PROPERTY(QString viewedPath READ viewedPath NOTIFY viewedChanged)
  Q_PROPERTY(bool viewedIsVideo READ viewedIsVideo NOTIFY viewedChanged)
  Q_PROPERTY(bool viewedLoops READ viewedLoops NOTIFY viewedChanged)

 public:
  using QObject::QObject;

  bool hasViewed() const { return hasViewed_; }
  QString viewedPath() const { return viewedPath_; }
  bool viewedIsVideo() const { return viewedIsVideo_; }
  bool viewedLoops() const { return viewedLoops_; }

  // An empty path opens nothing.
  Q_INVOKABLE void openMediaViewer(const QString& path, bool isVideo, bool loops);
  Q_INVOKABLE void closeMediaViewer();

 signals:
  void viewedChanged();

 private:
  bool hasViewed_ = false;
  QString viewedPath_;
  bool viewedIsVideo_ = false;
  bool viewedLoops_ = false;
};

}  // namespace kandro::root
