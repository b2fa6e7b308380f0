#include "app/chat/detail/chat_detail_services.h"

#include "app/client/qml_services.h"

namespace kandro::chat {

ChatDetailServices* ChatDetailServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<ChatDetailServices>(engine);
}

}  // namespace kandro::chat
