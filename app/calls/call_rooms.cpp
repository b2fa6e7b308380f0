#include "app/calls/call_rooms.h"

namespace kandro::calls {

void CallRooms::join(const QString& roomID, CallClient* client) {
  if (roomID.isEmpty() || joined_.count(roomID) || !client) return;
  if (client->joinRoom(roomID) == 0) joined_.insert(roomID);
}

void CallRooms::leave(const QString& roomID, CallClient* client) {
  if (roomID.isEmpty() || !joined_.count(roomID) || !client) return;
  // A cancel that still waits in this room needs it until its acknowledgement.
  if (pendingCancels_.count(roomID)) return;
  client->leaveRoom(roomID);
  joined_.erase(roomID);
}

void CallRooms::holdCancel(const QString& roomID, const QString& reason) {
  pendingCancels_[roomID].push_back(reason);
}

std::optional<QString> CallRooms::waitingCancel(const QString& roomID) const {
  const auto pending = pendingCancels_.find(roomID);
  if (pending == pendingCancels_.end()) return std::nullopt;
  return pending->second.front();
}

std::optional<QString> CallRooms::takeCancel(const QString& roomID) {
  const auto pending = pendingCancels_.find(roomID);
  if (pending == pendingCancels_.end()) return std::nullopt;
  const QString reason = pending->second.front();
  pending->second.pop_front();
  if (pending->second.empty()) pendingCancels_.erase(pending);
  return reason;
}

}  // namespace kandro::calls
