// `MediaViewServices`: what the media views take from the app, as
// `MediaViewServices` in QML: the cache looping clips are read through, the
// power saver the rules follow and the bus their requests go out on. One is
// made for each engine by whoever builds it (app::giveServices,
// app/client/qml_services.h); `MediaRules` and the players take theirs
// from it.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/client/app_notifications.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/clip_frame_cache.h"

class QJSEngine;
class QQmlEngine;

namespace kandro::media {

class MediaViewServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(kandro::media::ClipFrameCache* clipFrames READ clipFrames CONSTANT)
  Q_PROPERTY(kandro::media::PowerSaver* powerSaver READ powerSaver CONSTANT)
  Q_PROPERTY(kandro::app::AppNotifications* notices READ notices CONSTANT)

 public:
  // All must outlive the engine these are given to.
  MediaViewServices(ClipFrameCache& clipFrames, PowerSaver& powerSaver,
                    app::AppNotifications& notices)
      : clipFrames_(clipFrames), powerSaver_(powerSaver), notices_(notices) {}

  // The ones `engine` was given.
  static MediaViewServices* create(QQmlEngine* engine, QJSEngine*);

  ClipFrameCache* clipFrames() const { return &clipFrames_; }
  PowerSaver* powerSaver() const { return &powerSaver_; }
  app::AppNotifications* notices() const { return &notices_; }

 private:
  ClipFrameCache& clipFrames_;
  PowerSaver& powerSaver_;
  app::AppNotifications& notices_;
};

}  // namespace kandro::media
