#include "app/chat/messages/store_change_edits.h"

#include <algorithm>

#include "app/chat/history/message_row.h"

namespace kandro::chat {

std::optional<MessageSection::RowEdits> StoreChangeEdits::since(
    const ChatMessageList& list, const std::vector<store::UIChatMessage>& shown,
    store::StorageService& storage) {
  const store::ChatPtr& chat = list.chat;
  const store::MessageChanges changes = storage.messageChanges(*chat, *cursor_);
  cursor_ = changes.cursor;
  // An announcement with nothing logged may stand for what the log does not
  // follow (settings, the time); it rebuilds as it always did.
  if (!changes.complete || changes.receipts || changes.shared || changes.empty()) {
    return std::nullopt;
  }

  // The stored messages whose rows are built again: the new ones, and the
  // shown ones that were written or whose events changed.
  std::vector<store::MessagePtr> messages;
  std::vector<store::Uuid> picked;
  const auto pick = [&](const store::Uuid& id, store::Date timestamp) {
    if (std::find(picked.begin(), picked.end(), id) != picked.end()) return true;
    store::MessagePtr m = storage.messages().message(chat->id(), id, timestamp);
    if (!m) return false;
    picked.push_back(id);
    messages.push_back(std::move(m));
    return true;
  };
  for (const auto& id : changes.inserted) {
    if (!pick(id, changes.timestamps.at(id))) return std::nullopt;
  }
  for (const auto& id : changes.updated) {
    const store::Date timestamp = changes.timestamps.at(id);
    const bool isShown = std::any_of(shown.begin(), shown.end(),
                                     [&](const store::UIChatMessage& r) { return r.id == id; });
    if (!isShown) {
      // An older message whose new time moves it into the window.
      if (shown.empty() || timestamp >= shown.front().date) return std::nullopt;
      continue;
    }
    if (!pick(id, timestamp)) return std::nullopt;
  }
  // Rows built inside their edit window follow the clock: one whose window
  // has closed since is built again, as a rebuild would. The others stay as
  // they are (while sending a burst every shown row is in its window).
  const store::Date now = rowbuild::currentTime(list);
  for (const auto& r : shown) {
    const auto fileId = rowFileId(r);
    const bool targeted = (r.wireId && changes.eventTargets.count(*r.wireId) > 0) ||
                          (fileId && changes.eventTargets.count(*fileId) > 0);
    const bool windowClosed = r.canEdit && store::KandroChatMessage::editWindowEnd(r.date) <= now;
    if ((targeted || windowClosed) && !pick(r.id, r.date)) return std::nullopt;
  }

  // The log names the new messages by id; a whole build reads rows of one
  // time in the order they were written (by row key), and a burst that
  // arrives within one millisecond gives many rows of one time. In that
  // order the section can add them at the end.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const store::MessagePtr& a, const store::MessagePtr& b) {
                     if (a->timestamp() != b->timestamp()) return a->timestamp() < b->timestamp();
                     return a->persistentId() < b->persistentId();
                   });

  MessageSection::RowEdits edits;
  edits.removed.assign(changes.removed.begin(), changes.removed.end());
  if (!messages.empty()) {
    for (auto& r : list.rowsOf(std::move(messages))) {
      (changes.inserted.count(r.id) > 0 ? edits.appended : edits.replaced).push_back(std::move(r));
    }
  }
  return edits;
}

}  // namespace kandro::chat
