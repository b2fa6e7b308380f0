// The `batch` role: the card of a forward batch, made once per entry value
// and kept until the entry changes.
#include "app/chat/messages/app_row_environment.h"
#include "app/chat/messages/forwarded_batch_map.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

QVariant MessageListModel::batchMap(const ChatListEntry& entry) const {
  if (!entry.isBatch()) return {};
  if (batchMaps_.size() >= kKeptRowMaps && batchMaps_.count(entry.id()) == 0) batchMaps_.clear();
  auto [it, made] = batchMaps_.try_emplace(entry.id());
  if (!made) return it->second;
  const RowEnvironment env = rowEnvironment_ ? *rowEnvironment_ : appRowEnvironment();
  it->second = forwardedBatchMap(entry.batchRows(), effectiveSelfId(), env, marks_);
  return it->second;
}

}  // namespace kandro::chat
