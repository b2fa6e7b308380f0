// `CallRooms`: the rooms the calls joined through the SDK, owned by
// `CallSignalling`, and the cancels given before their invite was
// acknowledged. Such a cancel waits in its room, oldest first, for the call
// id of the room's next acknowledgement, and keeps the room joined until
// then.
//
// Thread safety: main thread only, like the signalling that owns it.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>

#include <QString>

#include "app/calls/call_client.h"

namespace kandro::calls {

class CallRooms {
 public:
  const std::set<QString>& joined() const { return joined_; }
  // Joins `roomID` once; nothing for an empty id or without a client.
  void join(const QString& roomID, CallClient* client);
  // Leaves a joined room, unless a cancel still waits in it; nothing for an
  // empty id or without a client.
  void leave(const QString& roomID, CallClient* client);

  void holdCancel(const QString& roomID, const QString& reason);
  // The oldest cancel waiting in `roomID`; none without one.
  std::optional<QString> waitingCancel(const QString& roomID) const;
  // As `waitingCancel`, and the cancel no longer waits.
  std::optional<QString> takeCancel(const QString& roomID);

 private:
  std::set<QString> joined_;
  std::map<QString, std::deque<QString>> pendingCancels_;
};

}  // namespace kandro::calls
