// Group chats (rooms and channels) are addressed by ids that start with
// "g-"; every other id names a user. The one test of that, for the SDK and
// the app alike.
//
// Thread safety: a pure function.
#pragma once

#include <string_view>

namespace kandro::ids {

inline bool isGroupId(std::string_view id) { return id.substr(0, 2) == "g-"; }

}  // namespace kandro::ids
