// The `batch` role: the card of a forward batch, made once per entry value
// and kept until the entry changes.
#include "app/chat/messages/forwarded_batch_map.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

QVariant MessageListModel::batchMap(const ChatListEntry& entry) const {
  if (!entry.isBatch()) return {};
  return shown_.batchMap(entry.id(), [&] {
    return QVariant(forwardedBatchMap(entry.batchRows(), effectiveSelfId(),
                                      sources_.rowEnvironment(), sources_.marks()));
  });
}

}  // namespace kandro::chat
