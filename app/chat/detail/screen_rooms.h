// `ScreenRooms`: what the open chat screen asks of the group service: to
// join a room again that the user left (a link with the room and neither
// invitation code nor key), and whether a room is end-to-end encrypted.
//
// Thread safety: called on the main thread; `done` runs exactly once, on the
// main thread, possibly later.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include "app/chat/channel_reactions_port.h"

namespace kandro::chat {

class ScreenRooms {
 public:
  virtual ~ScreenRooms() = default;
  // `done` gets no value on success, else the user text of the failure.
  virtual void rejoinRoom(const std::string& roomId,
                          std::function<void(std::optional<QString>)> done) = 0;
  // Whether the room's messages are end-to-end encrypted.
  virtual bool isRoomEncrypted(const std::string& roomId) = 0;
  // Calls `changed` with the room's id each time a room becomes known as
  // encrypted, on the main thread after the change and while `context`
  // lives. A service that never learns it later gives an empty connection.
  virtual QMetaObject::Connection watchRoomEncryption(
      QObject* context, std::function<void(const std::string& roomId)> changed) {
    (void)context;
    (void)changed;
    return {};
  }
  // The counts and own reactions of channel posts; null while none are kept.
  virtual ChannelReactionsPort* channelReactions() { return nullptr; }
};

}  // namespace kandro::chat
