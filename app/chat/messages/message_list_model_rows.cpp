// How a rebuild reaches the view: the new rows are matched to the shown
// ones by row id, and the difference is applied as removes, moves, inserts
// and dataChanged, so the view keeps its items and its place.
#include <algorithm>
#include <unordered_set>

#include "app/chat/messages/message_list_model.h"
#include "app/chat/messages/quote_origins.h"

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
  const int before = count();
  std::unordered_set<store::Uuid> nextIds;
  for (const auto& r : next) nextIds.insert(r.id);

  // Removes, from the end so that earlier indexes stay valid; runs of
  // adjacent rows go in one step.
  for (int i = count() - 1; i >= 0;) {
    if (nextIds.count(rows_[static_cast<std::size_t>(i)].id) > 0) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && nextIds.count(rows_[static_cast<std::size_t>(first - 1)].id) == 0) --first;
    for (int r = first; r <= i; ++r) rowMaps_.erase(rows_[static_cast<std::size_t>(r)].id);
    beginRemoveRows({}, first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }

  // Every shown row is now in `next`; walk `next` and bring the shown rows
  // into its order.
  std::unordered_set<store::Uuid> shown;
  for (const auto& r : rows_) shown.insert(r.id);
  int changedFrom = -1;
  auto flushChanged = [&](int end) {
    // Every role of a changed row may have changed.
    if (changedFrom >= 0) emit dataChanged(index(changedFrom), index(end - 1));
    changedFrom = -1;
  };
  for (std::size_t i = 0; i < next.size(); ++i) {
    const int row = static_cast<int>(i);
    if (i < rows_.size() && rows_[i].id == next[i].id) {
      if (rows_[i] == next[i]) {
        flushChanged(row);
        continue;
      }
      rows_[i] = next[i];
      rowMaps_.erase(next[i].id);
      if (changedFrom < 0) changedFrom = row;
      continue;
    }
    flushChanged(row);
    if (shown.count(next[i].id) > 0) {
      auto it = std::find_if(rows_.begin() + row, rows_.end(),
                             [&](const auto& r) { return r.id == next[i].id; });
      const int from = static_cast<int>(it - rows_.begin());
      beginMoveRows({}, from, from, {}, row);
      store::UIChatMessage moved = std::move(*it);
      rows_.erase(it);
      rows_.insert(rows_.begin() + row, std::move(moved));
      endMoveRows();
      if (!(rows_[i] == next[i])) {
        rows_[i] = next[i];
        rowMaps_.erase(next[i].id);
        emit dataChanged(index(row), index(row));
      }
      continue;
    }
    std::size_t end = i;
    while (end < next.size() && shown.count(next[end].id) == 0) ++end;
    beginInsertRows({}, row, static_cast<int>(end) - 1);
    rows_.insert(rows_.begin() + row, next.begin() + static_cast<std::ptrdiff_t>(i),
                 next.begin() + static_cast<std::ptrdiff_t>(end));
    endInsertRows();
    i = end - 1;
  }
  flushChanged(static_cast<int>(next.size()));
  if (count() != before) emit countChanged();
}

void MessageListModel::recheckQuotes() {
  // Rows put in place one by one: their quotes, and those of rows quoting
  // them, are checked against the whole window.
  for (const std::size_t i : rowfold::checkQuotes(rows_, effectiveSelfId())) {
    rowMaps_.erase(rows_[i].id);
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
}

}  // namespace kandro::chat
