// Where the shared-media rows and list read their items: the chat of an id
// among the app state's chats, and the chat's media and file rows as the
// message list builds them, newest first.
//
// Thread safety: main thread only, like the store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

store::ChatPtr chatWithId(const state::AppViewModel* appVM, const std::optional<store::Uuid>& id);

// Every stored message of `chat` with a media type or a file id, newest
// first; the senders named from the app state's contacts.
std::vector<store::UIChatMessage> sharedMediaRows(const store::ChatPtr& chat,
                                                  const std::string& selfId,
                                                  const state::AppViewModel& appVM,
                                                  store::StorageService& storage);

}  // namespace kandro::chat
