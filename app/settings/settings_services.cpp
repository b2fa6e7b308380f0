#include "app/settings/settings_services.h"

#include "app/client/qml_services.h"

namespace kandro::settings {

SettingsServices* SettingsServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<SettingsServices>(engine);
}

}  // namespace kandro::settings
