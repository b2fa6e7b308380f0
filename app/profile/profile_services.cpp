#include "app/profile/profile_services.h"

#include "app/client/qml_services.h"

namespace kandro::profile {

ProfileServices* ProfileServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<ProfileServices>(engine);
}

}  // namespace kandro::profile
