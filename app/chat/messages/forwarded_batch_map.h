// The map a forwarded batch card reads: its title, footer, direction and the
// rows it shows, each with the lines the card draws for it. The chat's
// message list and the chat peek build their cards with it.
#pragma once

#include <string>
#include <vector>

#include <QVariantMap>

#include "app/chat/history/message_list_builder.h"
#include "app/store/ui_chat_message.h"

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

// The rows read their encryption marks in `marks` (none: no marks).
QVariantMap forwardedBatchMap(const std::vector<store::UIChatMessage>& rows,
                              const std::string& selfId, const RowEnvironment& env,
                              const app::E2EEMessageMarks* marks);

}  // namespace kandro::chat
