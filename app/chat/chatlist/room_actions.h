// `RoomActions`: what the chat list asks of the group service when the user
// leaves a group or channel or deletes one for everyone.
//
// Thread safety: called on the main thread; each `done` runs exactly once,
// on the main thread, possibly later.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

namespace kandro::chat {

class RoomActions {
 public:
  virtual ~RoomActions() = default;
  // Deletes the room for every member; on success the service has removed
  // the local chat. `done` gets no value on success, else the user text of
  // the failure.
  virtual void deleteRoom(const std::string& roomId,
                          std::function<void(std::optional<QString>)> done) = 0;
  // Leaves the room; on success the local chat is marked as left. `done` gets
  // no value on success, else the failure's reason as the service gave it.
  virtual void leaveRoom(const std::string& roomId,
                         std::function<void(std::optional<std::string>)> done) = 0;
  // The user text for a failure reason of `leaveRoom`.
  virtual QString failureText(const std::string& reason) const = 0;
};

}  // namespace kandro::chat
