// How a rebuild reaches the view: the rows are grouped into entries, the new
// entries are matched to the shown ones by identity, and the difference is
// applied as removes, moves, inserts and dataChanged, so the view keeps its
// items and its place.
#include <algorithm>
#include <unordered_set>

#include "app/chat/history/quote_origins.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

void MessageListModel::applyRows(std::vector<store::UIChatMessage> next) {
  // Row ids key the view's items, so each may appear once.
  {
    std::unordered_set<store::Uuid> seen;
    next.erase(std::remove_if(next.begin(), next.end(),
                              [&](const auto& r) { return !seen.insert(r.id).second; }),
               next.end());
  }
  // Quotes are checked against the new rows before they are compared with
  // the shown ones, so an unchanged row compares equal.
  (void)rowfold::checkQuotes(next, effectiveSelfId());
  rows_ = std::move(next);
  showEntries();
}

void MessageListModel::showEntries() {
  std::vector<ChatListEntry> next = ChatListEntry::entries(rows_);
  const int before = count();
  auto forget = [this](const store::Uuid& id) {
    rowMaps_.erase(id);
    batchMaps_.erase(id);
  };
  std::unordered_set<store::Uuid> nextIds;
  for (const auto& e : next) nextIds.insert(e.id());

  // Removes, from the end so that earlier indexes stay valid; runs of
  // adjacent entries go in one step.
  auto shownId = [this](int i) -> const store::Uuid& {
    return entries_[static_cast<std::size_t>(i)].id();
  };
  for (int i = count() - 1; i >= 0;) {
    if (nextIds.count(shownId(i)) > 0) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && nextIds.count(shownId(first - 1)) == 0) --first;
    for (int r = first; r <= i; ++r) forget(shownId(r));
    beginRemoveRows({}, first, i);
    entries_.erase(entries_.begin() + first, entries_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }

  // Every shown entry is now in `next`; walk `next` and bring the shown
  // entries into its order.
  std::unordered_set<store::Uuid> shown;
  for (const auto& e : entries_) shown.insert(e.id());
  int changedFrom = -1;
  auto flushChanged = [&](int end) {
    // Every role of a changed entry may have changed.
    if (changedFrom >= 0) emit dataChanged(index(changedFrom), index(end - 1));
    changedFrom = -1;
  };
  for (std::size_t i = 0; i < next.size(); ++i) {
    const int row = static_cast<int>(i);
    if (i < entries_.size() && entries_[i].id() == next[i].id()) {
      if (entries_[i] == next[i]) {
        flushChanged(row);
        continue;
      }
      entries_[i] = next[i];
      forget(next[i].id());
      if (changedFrom < 0) changedFrom = row;
      continue;
    }
    flushChanged(row);
    if (shown.count(next[i].id()) > 0) {
      auto it = std::find_if(entries_.begin() + row, entries_.end(),
                             [&](const auto& e) { return e.id() == next[i].id(); });
      const int from = static_cast<int>(it - entries_.begin());
      beginMoveRows({}, from, from, {}, row);
      ChatListEntry moved = std::move(*it);
      entries_.erase(it);
      entries_.insert(entries_.begin() + row, std::move(moved));
      endMoveRows();
      if (!(entries_[i] == next[i])) {
        entries_[i] = next[i];
        forget(next[i].id());
        emit dataChanged(index(row), index(row));
      }
      continue;
    }
    std::size_t end = i;
    while (end < next.size() && shown.count(next[end].id()) == 0) ++end;
    beginInsertRows({}, row, static_cast<int>(end) - 1);
    entries_.insert(entries_.begin() + row, next.begin() + static_cast<std::ptrdiff_t>(i),
                    next.begin() + static_cast<std::ptrdiff_t>(end));
    endInsertRows();
    i = end - 1;
  }
  flushChanged(static_cast<int>(next.size()));
  if (count() != before) emit countChanged();
}

}  // namespace kandro::chat
