#include "app/media/view/media_view_services.h"

#include "app/client/qml_services.h"

namespace kandro::media {

MediaViewServices* MediaViewServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<MediaViewServices>(engine);
}

}  // namespace kandro::media
