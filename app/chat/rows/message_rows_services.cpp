#include "app/chat/rows/message_rows_services.h"

#include "app/client/qml_services.h"

namespace kandro::chat {

MessageRowsServices* MessageRowsServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<MessageRowsServices>(engine);
}

}  // namespace kandro::chat
