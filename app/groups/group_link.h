// `GroupLink`: an invitation to a group or channel: the room, the invite code
// when the link carries one, and the key of an encrypted group's card when
// the link carries one. A present key, even an empty one, makes a join take
// the encrypted path.
//
// Thread safety: a plain value; safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace kandro::groups {

struct GroupLink {
  std::string room;
  std::optional<std::string> invite;
  std::optional<std::string> key;
  friend bool operator==(const GroupLink&, const GroupLink&) = default;
};

}  // namespace kandro::groups
