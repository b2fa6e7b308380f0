// How the store's change notices reach the view: the change log says which
// messages were written and which events changed, only their rows are built
// again (store_change_edits.h), and they are put in place as inserts,
// removes and dataChanged.
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

bool MessageListModel::applyStoreChanges() {
  if (!storeEdits_.following() || readError_.error || viewRows_.liveRowCount() > 0) return false;
  // The read-receipts setting marks every outgoing row.
  const bool builtWithReadReceipts = storeEdits_.builtReadReceipts();
  const auto list = makeList();
  if (!list || list->chat->kind() != store::ChatKind::direct ||
      list->env.readReceipts != builtWithReadReceipts) {
    return false;
  }
  const auto edits = storeEdits_.since(*list, section_->rows(), sources_.storage());
  if (!edits) return false;
  const auto applied = section_->applyEdits(*edits, atEnd_);
  if (!applied) return false;
  if (shown_.apply(*edits, applied->droppedFront, effectiveSelfId())) emit countChanged();
  emitScroll(applied->scroll);
  return true;
}

}  // namespace kandro::chat
