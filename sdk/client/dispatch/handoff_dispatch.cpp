// The frames the system dispatch hands, unchanged, to the parts of the client
// that own them: call signalling and media control, profiles, contacts, keys,
// groups, moderation, file transfers, swarm events and relayed
// external-protocol packets.
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

void Client::handOffFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::FrameCallInvite:
    case frame::FrameCallInviteAck:
    case frame::FrameCallAnswered:
    case frame::FrameCallRedirect:
    case frame::FrameCallCancel:
    case frame::FrameCallEnded:
    case frame::FrameCallTimeout:
    case frame::FrameCallStatus:
    case frame::FrameKeyframeRequest:
    case frame::FrameMediaFeedback:
      calls_.handleFrame(f);
      return;
    case frame::FrameProfile:
      requests_.handleProfileFrame(f);
      return;
    case frame::FrameContacts:
      requests_.handleContactsFrame(f);
      return;
    case frame::FrameKeys:
      handleKeysFrame(f);
      return;
    case frame::FrameGroupOp:
      handleGroupOpReply(f);
      return;
    case frame::FrameGroupMessage:
      handleGroupMessage(f);
      return;
    case frame::FrameGroupTyping:
      handleGroupTyping(f);
      return;
    case frame::FrameModerationOp:
      requests_.handleModerationFrame(f);
      return;
    default:
      break;
  }
  if (files_.handleFrame(f)) return;
  if (relay_.handleFrame(f)) return;
  // Any other type has no owner in the system dispatch; the message
  // listeners still see it.
}

}  // namespace kandro::client
