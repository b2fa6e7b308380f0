#include "app/chat/shared/shared_media_source.h"

#include <algorithm>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/app_row_environment.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

store::ChatPtr chatWithId(const state::AppViewModel* appVM, const std::optional<store::Uuid>& id) {
  if (!appVM || !id) return nullptr;
  for (const auto& chat : appVM->chats()) {
    if (chat && chat->id() == *id) return chat;
  }
  return nullptr;
}

std::vector<store::UIChatMessage> sharedMediaRows(const store::ChatPtr& chat,
                                                  const std::string& selfId,
                                                  const state::AppViewModel& appVM,
                                                  store::StorageService& storage) {
  if (!chat) return {};
  ChatMessageList list;
  list.chat = chat;
  list.selfId = selfId;
  list.contacts = appVM.contacts();
  list.storage = &storage;
  list.env = appRowEnvironment();
  std::vector<store::UIChatMessage> rows = list.mediaRows();
  // The builder gives them oldest first.
  std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace kandro::chat
