// The chat screens' services with nothing in them, for the screen tests and
// benches whose screens follow no block list and open no file preview.
#pragma once

#include <QQmlEngine>
#include <memory>

#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/client/qml_services.h"

namespace kandro::chat::testing {

inline void giveChatScreenStandIns(QQmlEngine& engine) {
  app::giveServices(engine, std::make_unique<ChatDetailServices>(nullptr));
  app::giveServices(engine, std::make_unique<ChatSettingsServices>(nullptr));
  app::giveServices(engine, std::make_unique<MessageRowsServices>(nullptr));
  app::giveServices(engine, std::make_unique<SharedContentServices>(nullptr));
}

}  // namespace kandro::chat::testing
