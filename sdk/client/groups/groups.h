// Groups: the home of the client's group part (membership, group keys and
// group sends). Until it arrives, the dispatch drops group frames
// (dispatch/handoff_owners_pending.cpp) and group sends take the key
// manager's group path (messages/message_router.cpp).
#pragma once

namespace kandro::client {

class Groups;

}  // namespace kandro::client
