// The owners of the incoming frame types: the message frames stay with the
// client front; every part registers its own. The server's HELLO has no
// owner: the system dispatch reads it before the table. The system dispatch
// (system_dispatch.cpp) hands each frame to its owner through this table.
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

void Client::routeFrames() {
  routes_.own("messages", {frame::FrameData, frame::FrameHeartbeat}, [this](const frame::Frame& f) {
    if (auto h = hooks_.onFrame.get()) h(f);
  });
  session_.ownFrames(routes_);
  delivery_.ownFrames(routes_);
  accountAnswers_.ownFrames(routes_);
  chatEvents_.ownFrames(routes_);
  calls_.ownFrames(routes_);
  requests_.ownFrames(routes_);
  routes_.own("keys", {frame::FrameKeys}, [this](const frame::Frame& f) { handleKeysFrame(f); });
  routes_.own("groups", {frame::FrameGroupOp},
              [this](const frame::Frame& f) { handleGroupOpReply(f); });
  routes_.own("groups", {frame::FrameGroupMessage},
              [this](const frame::Frame& f) { handleGroupMessage(f); });
  routes_.own("groups", {frame::FrameGroupTyping},
              [this](const frame::Frame& f) { handleGroupTyping(f); });
  files_.ownFrames(routes_);
  relay_.ownFrames(routes_);
}

}  // namespace kandro::client
