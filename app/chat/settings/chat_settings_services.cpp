#include "app/chat/settings/chat_settings_services.h"

#include "app/client/qml_services.h"

namespace kandro::chat {

ChatSettingsServices* ChatSettingsServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<ChatSettingsServices>(engine);
}

}  // namespace kandro::chat
