// The arithmetic of the profile gallery's thumbnail row and of its full
// gallery: where a dragged thumbnail lands, how far the others slide aside,
// the order sent after a drop, the page list, wrap-around paging, the page
// shown after a deletion, trackpad swipes and the size a page's picture is
// drawn at.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QSizeF>

#include "app/people/profiles/profile_wire.h"

namespace kandro::profile {

// The width of one thumbnail slot of the row (72 points plus the 8 point gap).
inline constexpr double kStripSlotWidth = 80;
// The id of the avatar's page in the gallery.
inline constexpr const char* kAvatarPageId = "avatar";
// A horizontal swipe pages only when it travels further than this.
inline constexpr double kSwipeDistance = 50;

// The slot a thumbnail dragged from `from` by `dragX` points lands in: whole
// slots rounded half away from zero, held to 0...count-1.
int targetIndex(int from, double dragX, int count);

// How far the thumbnail at `me` slides while the one at `from` is dragged by
// `dragX`: -80 when it lies after `from` up to the target, +80 when it lies
// from the target up to before `from`, else 0 (also with nothing dragged).
double stripShift(int me, std::optional<int> from, double dragX, int count);

// The ids in their new order after the thumbnail at `from` is dropped after a
// drag of `dragX`; none when `from` names no item or the target is `from`.
std::optional<std::vector<std::string>> droppedOrder(const std::vector<std::string>& ids, int from,
                                                     double dragX);

// The gallery's pages: "avatar" first when there is an avatar, then every
// item's id in order, leaving out the removed ones.
std::vector<std::string> galleryPageIds(bool hasAvatar, const std::vector<ProfileWireMedia>& items,
                                        const std::set<std::string>& removed);

// The page one `step` (-1 or +1) away from `current`, wrapping round at both
// ends; `current` itself when it is not among the pages.
std::string steppedPage(const std::vector<std::string>& pages, const std::string& current,
                        int step);

// What a confirmed deletion of `current` leads to.
struct GalleryDeletion {
  bool deletes = false;  // false: nothing happens (the avatar page, an unknown page)
  bool closes = false;   // the last page went: the gallery closes
  std::string next;      // otherwise the page shown next
};
GalleryDeletion galleryDeletion(const std::vector<std::string>& pages, const std::string& current);

// The page step a finished trackpad swipe of `width` by `height` points
// (already turned the way the user moved) asks for: +1 for a swipe to the
// left, -1 to the right, 0 when it is too short or not horizontal enough.
int swipeStep(double width, double height);

// The size of an item's picture in an area of `available`: its own aspect
// ratio (a square when a side is missing or below 2), scaled to fit, or to
// fill when `fill` is set.
QSizeF fittedSize(const ProfileWireMedia& item, QSizeF available, bool fill);

}  // namespace kandro::profile
