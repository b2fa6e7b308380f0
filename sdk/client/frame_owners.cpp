// The owners of the incoming frame types: the message frames stay with the
// client front; every part registers its own. The server's HELLO has no
// owner: the system dispatch reads it before the table. The system dispatch
// (system_dispatch.cpp) hands each frame to its owner through this table.
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

void Client::routeFrames() {
  dispatch_.routes().own("messages", {frame::FrameData, frame::FrameHeartbeat},
                         [this](const frame::Frame& f) {
                           if (auto h = hooks_.onFrame.get()) h(f);
                         });
  session_.ownFrames(dispatch_.routes());
  delivery_.ownFrames(dispatch_.routes());
  account_.answers().ownFrames(dispatch_.routes());
  chatEvents_.ownFrames(dispatch_.routes());
  calls_.ownFrames(dispatch_.routes());
  requests_.ownFrames(dispatch_.routes());
  keys_.ownFrames(dispatch_.routes());
  groups_.ownFrames(dispatch_.routes());
  files_.ownFrames(dispatch_.routes());
  relay_.ownFrames(dispatch_.routes());
}

}  // namespace kandro::client
