#include "app/chat/shared/shared_content_services.h"

#include "app/client/qml_services.h"

namespace kandro::chat {

SharedContentServices* SharedContentServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<SharedContentServices>(engine);
}

}  // namespace kandro::chat
