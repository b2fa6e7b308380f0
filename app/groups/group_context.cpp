// The bookkeeping of a stored room chat that the group service's parts share.
#include "app/groups/group_context.h"

#include <limits>

namespace kandro::groups {

void advanceCursor(store::Chat& chat, std::uint64_t seq) {
  if (seq == 0 || seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  const auto value = static_cast<std::int64_t>(seq);
  if (!chat.cursorSeq() || *chat.cursorSeq() < value) chat.setCursorSeq(value);
}

void applyNotify(store::Chat& chat, bool on) {
  chat.setGroupNotify(on);
  chat.setIsMuted(!on);
}

}  // namespace kandro::groups
