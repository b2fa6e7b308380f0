#include "app/chat/history/message_section.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kandro::chat {

MessageSection::MessageSection(Hooks hooks, std::string selfId)
    : hooks_(std::move(hooks)), selfId_(std::move(selfId)) {}

void MessageSection::open(TimePoint now) {
  armedAt_ = now + kArmDelay;
  openedAtNewest_ = false;
}

MessageSection::ReloadResult MessageSection::reloadRows(bool endInSight) {
  std::optional<store::Uuid> lastBefore;
  std::optional<store::Uuid> firstBefore;
  if (!rows_.empty()) {
    lastBefore = rows_.back().id;
    firstBefore = rows_.front().id;
  }
  rows_ = hooks_.build(shownRows_);
  // New messages pushed the row the user reads at the top out of the window:
  // widen it so that the rows being read stay loaded.
  if (!endInSight && firstBefore &&
      std::none_of(rows_.begin(), rows_.end(),
                   [&](const store::UIChatMessage& r) { return r.id == *firstBefore; })) {
    shownRows_ += kPushedOutWidening;
    rows_ = hooks_.build(shownRows_);
  }
  return scrollAfter(lastBefore, endInSight);
}

MessageSection::ReloadResult MessageSection::addOlderPage(bool endInSight) {
  std::optional<std::vector<store::UIChatMessage>> older;
  if (hooks_.buildOlder && !rows_.empty()) older = hooks_.buildOlder(rows_.front(), kLocalPage);
  if (!older) return reloadRows(endInSight);
  const std::optional<store::Uuid> lastBefore = rows_.back().id;
  rows_.insert(rows_.begin(), std::make_move_iterator(older->begin()),
               std::make_move_iterator(older->end()));
  return scrollAfter(lastBefore, endInSight);
}

std::optional<MessageSection::EditResult> MessageSection::applyEdits(const RowEdits& edits,
                                                                     bool endInSight) {
  const auto find = [this](const store::Uuid& id) {
    return std::find_if(rows_.begin(), rows_.end(),
                        [&](const store::UIChatMessage& r) { return r.id == id; });
  };
  // Everything is checked before anything changes.
  std::size_t removedShown = 0;
  for (const auto& id : edits.removed) removedShown += find(id) != rows_.end() ? 1 : 0;
  const auto window = static_cast<std::size_t>(std::max<std::int64_t>(0, shownRows_));
  // A full window may have older stored rows that would move in.
  if (removedShown > 0 && rows_.size() >= window) return std::nullopt;
  for (const auto& r : edits.replaced) {
    auto it = find(r.id);
    if (it != rows_.end() && it->date != r.date) return std::nullopt;
  }
  std::optional<store::Date> newestKept;
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    if (std::find(edits.removed.begin(), edits.removed.end(), it->id) == edits.removed.end()) {
      newestKept = it->date;
      break;
    }
  }
  // New rows were written after every shown one: of the same time as the
  // newest kept row, or as each other, they follow in the order given.
  for (const auto& r : edits.appended) {
    if (find(r.id) != rows_.end()) return std::nullopt;
    if (newestKept && r.date < *newestKept) return std::nullopt;
    newestKept = r.date;
  }
  const std::size_t after = rows_.size() - removedShown + edits.appended.size();
  const std::size_t dropped = after > window ? after - window : 0;
  if (dropped > 0 && !endInSight) return std::nullopt;

  const std::optional<store::Uuid> lastBefore =
      rows_.empty() ? std::nullopt : std::optional(rows_.back().id);
  for (const auto& id : edits.removed) {
    if (auto it = find(id); it != rows_.end()) rows_.erase(it);
  }
  for (const auto& r : edits.replaced) {
    if (auto it = find(r.id); it != rows_.end()) *it = r;
  }
  rows_.insert(rows_.end(), edits.appended.begin(), edits.appended.end());
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(dropped));
  return EditResult{scrollAfter(lastBefore, endInSight), dropped};
}

MessageSection::ReloadResult MessageSection::scrollAfter(
    const std::optional<store::Uuid>& lastBefore, bool endInSight) {
  ReloadResult out;
  if (olderAnchor_) {
    out.scroll = Scroll::toAnchor;
    out.anchor = olderAnchor_;
    if (!loadingOlder_) olderAnchor_.reset();
    return out;
  }
  if (rows_.empty()) return out;
  if (!openedAtNewest_) {
    openedAtNewest_ = true;
    out.scroll = Scroll::toEndInstant;
    return out;
  }
  const bool lastChanged = !lastBefore || *lastBefore != rows_.back().id;
  if (lastChanged) {
    if (endInSight || isOwnRow(&rows_.back())) out.scroll = Scroll::toEndAnimated;
  } else if (endInSight) {
    out.scroll = Scroll::toEndAnimated;
  }
  return out;
}

MessageSection::OlderPage MessageSection::loadOlder(TimePoint now) {
  if (!armedAt_ || now < *armedAt_ || loadingOlder_) return OlderPage::none;
  if (olderPageAt_ && now - *olderPageAt_ < kLocalPageSpacing) return OlderPage::none;
  if (rows_.empty()) return OlderPage::none;
  const store::Uuid anchor = rows_.front().id;
  const std::int64_t stored = hooks_.storedCount(shownRows_ + 1);
  if (shownRows_ < stored) {
    olderPageAt_ = now;
    olderAnchor_ = anchor;
    shownRows_ += kLocalPage;
    return OlderPage::local;
  }
  if (hooks_.serviceHistoryOpen && hooks_.serviceHistoryOpen()) {
    loadingOlder_ = true;
    olderAnchor_ = anchor;
    shownRows_ += kServicePage;
    return OlderPage::service;
  }
  return OlderPage::none;
}

void MessageSection::servicePageFinished() { loadingOlder_ = false; }

void MessageSection::releaseAnchorIfIdle() {
  if (!loadingOlder_) olderAnchor_.reset();
}

bool MessageSection::isOwnRow(const store::UIChatMessage* row) const {
  if (row == nullptr) return false;
  auto own = [&](const std::string& sender) {
    return sender == "me" || (!selfId_.empty() && sender == selfId_);
  };
  if (const auto* t = std::get_if<store::UIChatMessage::Text>(&row->kind)) return own(t->sender);
  if (const auto* f = std::get_if<store::UIChatMessage::FileNotif>(&row->kind)) {
    return own(f->sender);
  }
  if (const auto* m = std::get_if<store::UIChatMessage::Media>(&row->kind)) {
    return m->info.isOutgoing;
  }
  return false;
}

}  // namespace kandro::chat
