#include "app/people/profiles/media_strip_layout.h"

#include <algorithm>
#include <cmath>

namespace kandro::profile {

int targetIndex(int from, double dragX, int count) {
  const auto steps = static_cast<int>(std::round(dragX / kStripSlotWidth));
  return std::clamp(from + steps, 0, std::max(0, count - 1));
}

double stripShift(int me, std::optional<int> from, double dragX, int count) {
  if (!from || *from < 0 || *from >= count || me < 0 || me >= count || me == *from) return 0;
  const int to = targetIndex(*from, dragX, count);
  if (*from < me && me <= to) return -kStripSlotWidth;
  if (to <= me && me < *from) return kStripSlotWidth;
  return 0;
}

std::optional<std::vector<std::string>> droppedOrder(const std::vector<std::string>& ids, int from,
                                                     double dragX) {
  const auto count = static_cast<int>(ids.size());
  if (from < 0 || from >= count) return std::nullopt;
  const int to = targetIndex(from, dragX, count);
  if (to == from) return std::nullopt;
  std::vector<std::string> order = ids;
  std::string moved = order[static_cast<size_t>(from)];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, std::move(moved));
  return order;
}

std::vector<std::string> galleryPageIds(bool hasAvatar, const std::vector<ProfileWireMedia>& items,
                                        const std::set<std::string>& removed) {
  std::vector<std::string> pages;
  if (hasAvatar) pages.emplace_back(kAvatarPageId);
  for (const auto& item : items) {
    if ((hasAvatar && item.id == kAvatarPageId) || removed.count(item.id)) continue;
    pages.push_back(item.id);
  }
  return pages;
}

std::string steppedPage(const std::vector<std::string>& pages, const std::string& current,
                        int step) {
  const auto it = std::find(pages.begin(), pages.end(), current);
  if (it == pages.end()) return current;
  const auto n = static_cast<long>(pages.size());
  const long i = it - pages.begin();
  return pages[static_cast<size_t>(((i + step) % n + n) % n)];
}

GalleryDeletion galleryDeletion(const std::vector<std::string>& pages, const std::string& current) {
  const auto it = std::find(pages.begin(), pages.end(), current);
  if (it == pages.end() || current == kAvatarPageId) return {};
  const auto i = static_cast<size_t>(it - pages.begin());
  std::vector<std::string> rest = pages;
  rest.erase(rest.begin() + static_cast<long>(i));
  if (rest.empty()) return {true, true, {}};
  return {true, false, rest[std::min(i, rest.size() - 1)]};
}

int swipeStep(double width, double height) {
  const double w = std::abs(width);
  if (w > kSwipeDistance && 2 * std::abs(height) < w) return width < 0 ? 1 : -1;
  return 0;
}

QSizeF fittedSize(const ProfileWireMedia& item, QSizeF available, bool fill) {
  const auto side = [](const std::optional<int64_t>& v) {
    return v && *v >= 2 ? static_cast<double>(*v) : 1.0;
  };
  const double w = side(item.width);
  const double h = side(item.height);
  const double sx = available.width() / w;
  const double sy = available.height() / h;
  const double scale = fill ? std::max(sx, sy) : std::min(sx, sy);
  return {w * scale, h * scale};
}

}  // namespace kandro::profile
