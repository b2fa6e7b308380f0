// `ClipPlayer`: a short video file looping silently into a `VideoOutput`'s
// sink, for media bubbles and the viewer. The file is read once per path
// (shared through the clip cache it is given, `MediaViewServices.clipFrames`
// in QML; one made in C++ without one reads into a cache of its own), decoded
// and timed on a worker thread of its own; pictures reach the sink on the GUI
// thread.
//
// The first `path` the player has when its declaration completes is the one
// it plays; a later path changes nothing (a new clip takes a new player).
// `active` false (the application hidden) pauses on the frame on screen,
// true plays again from the first frame. With `lowPower` on and `always`
// off the first frame stands still.
//
// Thread safety: the object lives on the GUI thread; its worker is owned and
// joined on destruction.
#pragma once

#include <atomic>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSize>
#include <QString>
#include <QThread>
#include <QVideoSink>

#include "app/media/view/clip_frame_cache.h"

namespace kandro::media {

class ClipPlayerWorker;

class ClipPlayer : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(bool always READ always WRITE setAlways NOTIFY alwaysChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool lowPower READ lowPower WRITE setLowPower NOTIFY lowPowerChanged)
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
  Q_PROPERTY(int framesShown READ framesShown NOTIFY frameShown)
  // The cache the clip is read through; set by the view that declares it.
  Q_PROPERTY(kandro::media::ClipFrameCache* frameCache READ frameCache WRITE setFrameCache NOTIFY
                 frameCacheChanged REQUIRED)

 public:
  explicit ClipPlayer(QObject* parent = nullptr);
  ~ClipPlayer() override;

  const QString& path() const { return path_; }
  void setPath(const QString& path);
  bool always() const { return always_; }
  void setAlways(bool v);
  bool active() const { return active_; }
  void setActive(bool v);
  bool lowPower() const { return lowPower_; }
  void setLowPower(bool v);
  QVideoSink* videoSink() const { return sink_.data(); }
  void setVideoSink(QVideoSink* sink);
  int framesShown() const { return framesShown_; }

  // The cache the clip is read through; null: one of the player's own. Set
  // before the declaration completes; it must outlive the player.
  ClipFrameCache* frameCache() const { return cache_; }
  void setFrameCache(ClipFrameCache* cache);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void pathChanged();
  void alwaysChanged();
  void activeChanged();
  void lowPowerChanged();
  void videoSinkChanged();
  void frameCacheChanged();
  void frameShown();

 private:
  // Pictures come from the worker, queued to this thread.
  friend class ClipPlayerWorker;
  void start();
  void show(const QImage& picture);

  QString path_;
  bool always_ = false;
  bool active_ = true;
  bool lowPower_ = false;
  bool started_ = false;
  int framesShown_ = 0;
  QPointer<QVideoSink> sink_;
  ClipFrameCache* cache_ = nullptr;
  ClipFrameCache ownCache_;
  // Declared after the caches its worker reads through.
  QThread thread_;
  ClipPlayerWorker* worker_ = nullptr;
  // What the worker's loop reads for the low-power test.
  std::shared_ptr<std::atomic_bool> lowPowerShared_;
};

}  // namespace kandro::media
