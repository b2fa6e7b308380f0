#include "app/chat/messages/shown_entries.h"

#include <algorithm>
#include <unordered_set>

#include "app/chat/history/quote_origins.h"

namespace kandro::chat {

int ShownEntries::rowOf(const store::Uuid& id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].holds(id)) return static_cast<int>(i);
  }
  return -1;
}

int ShownEntries::rowOfWire(const std::string& wireId) const {
  if (wireId.empty()) return -1;
  const auto it = std::find_if(rows_.begin(), rows_.end(),
                               [&](const store::UIChatMessage& r) { return r.wireId == wireId; });
  return it == rows_.end() ? -1 : rowOf(it->id);
}

bool ShownEntries::show(std::vector<store::UIChatMessage> next, const std::string& selfId) {
  // Row ids key the view's items, so each may appear once.
  {
    std::unordered_set<store::Uuid> seen;
    next.erase(std::remove_if(next.begin(), next.end(),
                              [&](const auto& r) { return !seen.insert(r.id).second; }),
               next.end());
  }
  // Quotes are checked against the new rows before they are compared with
  // the shown ones, so an unchanged row compares equal.
  (void)rowfold::checkQuotes(next, selfId);
  rows_ = std::move(next);
  return showEntries();
}

bool ShownEntries::apply(const MessageSection::RowEdits& edits, std::size_t droppedFront,
                         const std::string& selfId) {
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
  (void)rowfold::checkQuotes(rows_, selfId);
  return showEntries();
}

void ShownEntries::clear() {
  rows_.clear();
  entries_.clear();
  forgetMaps();
}

void ShownEntries::forgetMaps() {
  rowMaps_.clear();
  batchMaps_.clear();
}

void ShownEntries::forget(const store::Uuid& id) {
  rowMaps_.erase(id);
  batchMaps_.erase(id);
}

bool ShownEntries::showEntries() {
  std::vector<ChatListEntry> next = ChatListEntry::entries(rows_);
  const int before = count();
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
    view_.beginRemove(first, i);
    entries_.erase(entries_.begin() + first, entries_.begin() + i + 1);
    view_.endRemove();
    i = first - 1;
  }

  // Every shown entry is now in `next`; walk `next` and bring the shown
  // entries into its order.
  std::unordered_set<store::Uuid> shown;
  for (const auto& e : entries_) shown.insert(e.id());
  int changedFrom = -1;
  auto flushChanged = [&](int end) {
    if (changedFrom >= 0) view_.changed(changedFrom, end - 1);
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
      view_.beginMove(from, row);
      ChatListEntry moved = std::move(*it);
      entries_.erase(it);
      entries_.insert(entries_.begin() + row, std::move(moved));
      view_.endMove();
      if (!(entries_[i] == next[i])) {
        entries_[i] = next[i];
        forget(next[i].id());
        view_.changed(row, row);
      }
      continue;
    }
    std::size_t end = i;
    while (end < next.size() && shown.count(next[end].id()) == 0) ++end;
    view_.beginInsert(row, static_cast<int>(end) - 1);
    entries_.insert(entries_.begin() + row, next.begin() + static_cast<std::ptrdiff_t>(i),
                    next.begin() + static_cast<std::ptrdiff_t>(end));
    view_.endInsert();
    i = end - 1;
  }
  flushChanged(static_cast<int>(next.size()));
  return count() != before;
}

}  // namespace kandro::chat
