// The app's `RowEnvironment` for the message list builder: row times in the
// app's chosen language, the app's string tables and the user's
// read-receipts setting (read when called).
//
// Thread safety: main thread (it reads the user's settings).
#pragma once

#include "app/chat/history/message_list_builder.h"

namespace kandro::chat {

RowEnvironment appRowEnvironment();

}  // namespace kandro::chat
