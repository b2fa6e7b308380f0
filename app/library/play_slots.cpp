#include "app/library/play_slots.h"

#include <algorithm>
#include <cmath>

namespace kandro::library {
namespace {

template <typename List>
bool holds(const List& list, QQuickItem* item) {
  return std::any_of(list.begin(), list.end(), [item](const auto& p) { return p.data() == item; });
}

template <typename List>
bool drop(List& list, QQuickItem* item) {
  const auto it =
      std::remove_if(list.begin(), list.end(), [item](const auto& p) { return p.data() == item; });
  const bool found = it != list.end();
  list.erase(it, list.end());
  return found;
}

}  // namespace

int sheetSide(double width, double height, double scale) {
  if (!(width > 0) || !(height > 0) || std::abs(width - height) > 1.0) return 0;
  const double p = std::max(width, height) * scale;
  for (int side : {96, 132, 216, 300})
    if (p <= side) return side;
  return 0;
}

void PlaySlots::prune() {
  drop(playing_, nullptr);
  drop(waiting_, nullptr);
}

bool PlaySlots::acquire(QQuickItem* item) {
  prune();
  if (holds(playing_, item)) return true;
  if (static_cast<int>(playing_.size()) >= kPlaySlots) {
    if (!holds(waiting_, item)) waiting_.emplace_back(item);
    return false;
  }
  drop(waiting_, item);
  playing_.emplace_back(item);
  return true;
}

void PlaySlots::release(QQuickItem* item) {
  drop(waiting_, item);
  prune();
  if (!drop(playing_, item) || waiting_.empty()) return;
  QPointer<QQuickItem> next = waiting_.back();
  waiting_.pop_back();
  if (next && retry) retry(next);
}

bool PlaySlots::playing(QQuickItem* item) const { return holds(playing_, item); }
bool PlaySlots::waiting(QQuickItem* item) const { return holds(waiting_, item); }

int PlaySlots::playingCount() const {
  return static_cast<int>(
      std::count_if(playing_.begin(), playing_.end(), [](const auto& p) { return !p.isNull(); }));
}

}  // namespace kandro::library
