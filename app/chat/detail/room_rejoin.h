// `RoomRejoin`: what the open chat screen asks of the group service to join a
// room again that the user left (a link with the room and neither invitation
// code nor key).
//
// Thread safety: called on the main thread; `done` runs exactly once, on the
// main thread, possibly later.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

namespace kandro::chat {

class RoomRejoin {
 public:
  virtual ~RoomRejoin() = default;
  // `done` gets no value on success, else the user text of the failure.
  virtual void rejoinRoom(const std::string& roomId,
                          std::function<void(std::optional<QString>)> done) = 0;
};

}  // namespace kandro::chat
