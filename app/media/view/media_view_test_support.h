// The media services of a test's engine: a clip cache and a power saver (off)
// of their own, and the bus the test listens on (one of their own unless
// given). Owned by the engine they are given to; a given bus must outlive it.
#pragma once

#include <memory>

#include <QObject>

#include "app/client/app_notifications.h"
#include "app/client/qml_services.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/clip_frame_cache.h"
#include "app/media/view/media_view_services.h"

namespace kandro::media::testing {

struct MediaViewStandInParts {
  ClipFrameCache clips;
  PowerSaver saver;
  app::AppNotifications ownBus;
};

class MediaViewStandIns : private MediaViewStandInParts, public MediaViewServices {
 public:
  explicit MediaViewStandIns(app::AppNotifications* bus)
      : MediaViewServices(clips, saver, bus != nullptr ? *bus : ownBus) {}
};

inline void giveMediaViewStandIns(QObject& engine, app::AppNotifications* bus = nullptr) {
  app::giveServices<MediaViewServices>(engine, std::make_unique<MediaViewStandIns>(bus));
}

}  // namespace kandro::media::testing
