// How the store's change notices reach the view: the change log says which
// messages were written and which events changed, only their rows are built
// again, and they are put in place as inserts, removes and dataChanged.
#include <algorithm>

#include "app/chat/history/message_row.h"
#include "app/chat/history/quote_origins.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

void MessageListModel::onStoreChanged() {
  if (!section_) return;
  if (!applyStoreChanges()) rebuild();
}

bool MessageListModel::applyStoreChanges() {
  if (!changeCursor_ || readError_ || liveRowCount_ > 0) return false;
  // The read-receipts setting marks every outgoing row.
  const bool builtWithReadReceipts = builtReadReceipts_;
  const auto list = makeList();
  if (!list || list->chat->kind() != store::ChatKind::direct ||
      list->env.readReceipts != builtWithReadReceipts) {
    return false;
  }
  const store::ChatPtr& chat = list->chat;
  const store::MessageChanges changes = storage().messageChanges(*chat, *changeCursor_);
  changeCursor_ = changes.cursor;
  // An announcement with nothing logged may stand for what the log does not
  // follow (settings, the time); it rebuilds as it always did.
  if (!changes.complete || changes.receipts || changes.shared || changes.empty()) return false;

  // The stored messages whose rows are built again: the new ones, and the
  // shown ones that were written or whose events changed.
  const std::vector<store::UIChatMessage>& shown = section_->rows();
  std::vector<store::MessagePtr> messages;
  std::vector<store::Uuid> picked;
  const auto pick = [&](const store::Uuid& id, store::Date timestamp) {
    if (std::find(picked.begin(), picked.end(), id) != picked.end()) return true;
    store::MessagePtr m = storage().message(chat->id(), id, timestamp);
    if (!m) return false;
    picked.push_back(id);
    messages.push_back(std::move(m));
    return true;
  };
  for (const auto& id : changes.inserted) {
    if (!pick(id, changes.timestamps.at(id))) return false;
  }
  for (const auto& id : changes.updated) {
    const store::Date timestamp = changes.timestamps.at(id);
    const bool isShown = std::any_of(shown.begin(), shown.end(),
                                     [&](const store::UIChatMessage& r) { return r.id == id; });
    if (!isShown) {
      // An older message whose new time moves it into the window.
      if (shown.empty() || timestamp >= shown.front().date) return false;
      continue;
    }
    if (!pick(id, timestamp)) return false;
  }
  // Rows built inside their edit window follow the clock: one whose window
  // has closed since is built again, as a rebuild would. The others stay as
  // they are (while sending a burst every shown row is in its window).
  const store::Date now = rowbuild::currentTime(*list);
  for (const auto& r : shown) {
    const auto fileId = rowFileId(r);
    const bool targeted = (r.wireId && changes.eventTargets.count(*r.wireId) > 0) ||
                          (fileId && changes.eventTargets.count(*fileId) > 0);
    const bool windowClosed = r.canEdit && store::KandroChatMessage::editWindowEnd(r.date) <= now;
    if ((targeted || windowClosed) && !pick(r.id, r.date)) return false;
  }

  MessageSection::RowEdits edits;
  edits.removed.assign(changes.removed.begin(), changes.removed.end());
  if (!messages.empty()) {
    for (auto& r : list->rowsOf(std::move(messages))) {
      (changes.inserted.count(r.id) > 0 ? edits.appended : edits.replaced).push_back(std::move(r));
    }
  }
  const auto applied = section_->applyEdits(edits, atEnd_);
  if (!applied) return false;
  applyEdits(edits, applied->droppedFront);
  emitScroll(applied->scroll);
  return true;
}

void MessageListModel::applyEdits(const MessageSection::RowEdits& edits, std::size_t droppedFront) {
  // The same steps in the same order as the section took them; the view
  // learns of them through the entries.
  auto at = [this](const store::Uuid& id) {
    return std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.id == id; });
  };
  for (const auto& id : edits.removed) {
    if (auto it = at(id); it != rows_.end()) rows_.erase(it);
  }
  for (const auto& r : edits.replaced) {
    if (auto it = at(r.id); it != rows_.end()) *it = r;
  }
  rows_.insert(rows_.end(), edits.appended.begin(), edits.appended.end());
  if (droppedFront > 0) {
    rows_.erase(rows_.begin(),
                rows_.begin() + static_cast<std::ptrdiff_t>(std::min(droppedFront, rows_.size())));
  }
  // Rows put in place one by one: their quotes, and those of rows quoting
  // them, are checked against the whole window.
  (void)rowfold::checkQuotes(rows_, effectiveSelfId());
  showEntries();
}

}  // namespace kandro::chat
