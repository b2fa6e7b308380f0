#include "sdk/client/calls/quality/keyframe_request.h"

#include "pkg/frame/records_call.h"

namespace kandro::client {

Result<std::string> keyframeRequestPayload(std::string_view roomId, uint32_t stream) {
  frame::CallKeyframeRequest req;
  req.RoomID = std::string(roomId);
  req.StreamID = stream;
  return frame::encodeJson(req);
}

KeyframeRequestRead readKeyframeRequest(std::string_view payload) {
  auto req = frame::decodeJson<frame::CallKeyframeRequest>(payload);
  if (!req.ok()) return {};
  using Action = KeyframeRequestRead::Action;
  return KeyframeRequestRead{req->Unanswered ? Action::MarkUnanswered : Action::SendKeyframe,
                             req->StreamID};
}

}  // namespace kandro::client
