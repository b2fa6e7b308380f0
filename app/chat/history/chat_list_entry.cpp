#include "app/chat/history/chat_list_entry.h"

#include <algorithm>
#include <utility>

namespace kandro::chat {
namespace {

using store::UIChatMessage;

// The rows of a batch by origin date; a row without one counts as the
// earliest date there is. The sort is stable, so equal dates keep the
// joining order.
ChatListEntry batchOf(std::vector<UIChatMessage> joined) {
  const store::Uuid anchor = joined.back().id;
  std::stable_sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) {
    if (!a.forwardedOriginalDate || !b.forwardedOriginalDate) {
      return !a.forwardedOriginalDate && b.forwardedOriginalDate;
    }
    return *a.forwardedOriginalDate < *b.forwardedOriginalDate;
  });
  return ChatListEntry{ChatListEntry::ForwardBatch{std::move(joined), anchor}};
}

}  // namespace

const store::Uuid& ChatListEntry::id() const {
  if (const auto* batch = std::get_if<ForwardBatch>(&value)) return batch->anchor;
  return std::get<UIChatMessage>(value).id;
}

const std::vector<UIChatMessage>& ChatListEntry::batchRows() const {
  static const std::vector<UIChatMessage> none;
  if (const auto* batch = std::get_if<ForwardBatch>(&value)) return batch->rows;
  return none;
}

const UIChatMessage& ChatListEntry::identityRow() const {
  if (const auto* batch = std::get_if<ForwardBatch>(&value)) {
    const auto it = std::find_if(batch->rows.begin(), batch->rows.end(),
                                 [&](const UIChatMessage& r) { return r.id == batch->anchor; });
    return it != batch->rows.end() ? *it : batch->rows.front();
  }
  return std::get<UIChatMessage>(value);
}

bool ChatListEntry::holds(const store::Uuid& rowId) const {
  if (const auto* batch = std::get_if<ForwardBatch>(&value)) {
    return std::any_of(batch->rows.begin(), batch->rows.end(),
                       [&](const UIChatMessage& r) { return r.id == rowId; });
  }
  return std::get<UIChatMessage>(value).id == rowId;
}

std::vector<ChatListEntry> ChatListEntry::entries(const std::vector<UIChatMessage>& rows) {
  std::vector<ChatListEntry> out;
  out.reserve(rows.size());
  std::vector<UIChatMessage> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.push_back(batchOf(std::move(pending)));
    pending.clear();
  };
  for (const UIChatMessage& row : rows) {
    if (!row.forwardBatchId) {
      flush();
      out.push_back(ChatListEntry{row});
      continue;
    }
    if (!pending.empty() && pending.front().forwardBatchId != row.forwardBatchId) flush();
    pending.push_back(row);
  }
  flush();
  return out;
}

}  // namespace kandro::chat
