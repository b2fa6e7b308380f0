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
      handleProfileFrame(f);
      return;
    case frame::FrameContacts:
      handleContactsFrame(f);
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
      moderationOps_.handleFrame(f);
      return;
    case frame::FrameFileMetadata:
    case frame::FrameFileChunk:
    case frame::FrameFileEnd:
      handleLegacyFileFrame(f);
      return;
    case frame::FrameFileUploadMetadata:
      handleFileUploadMetadata(f);
      return;
    case frame::FrameFileUploadChunk:
      handleFileUploadChunk(f);
      return;
    case frame::FrameFileUploadEnd:
      handleFileUploadEnd(f);
      return;
    case frame::FrameFileAvailable:
      handleFileAvailable(f);
      return;
    case frame::FrameFileDownloadRequest:
      handleFileDownloadRequest(f);
      return;
    case frame::FrameFileChunkServer:
      handleFileChunkServer(f);
      return;
    case frame::FrameFileDownloadEnd:
      handleFileDownloadEnd(f);
      return;
    case frame::FrameFileAck:
      handleFileAck(f);
      return;
    case frame::FrameFileCancel:
      handleFileCancel(f);
      return;
    default:
      break;
  }
  if (frame::isSwarmEvent(f.Type) || f.Type == frame::FrameExternalProtocol ||
      f.Type == frame::FrameExternalProtocolBatch) {
    handOffRelayFrame(f);
  }
  // Any other type has no owner in the system dispatch; the message
  // listeners still see it.
}

}  // namespace kandro::client
