// Keyframe requests (frame type 78): the payload a receiver sends when frames
// of a stream are missing, {"room_id": ..., "stream_id": the sender's stream
// as received}, and what a received request asks of this client. The service
// returns a request with "unanswered" set when the stream's sender cannot be
// asked; the receiver then stops asking for that stream.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errors/result.h"

namespace kandro::client {

Result<std::string> keyframeRequestPayload(std::string_view roomId, uint32_t stream);

struct KeyframeRequestRead {
  enum class Action {
    // The payload does not decode.
    Ignore,
    // The service says the sender of `stream` cannot be asked.
    MarkUnanswered,
    // The peer wants a keyframe on `stream`: count it and mark the matching
    // send state.
    SendKeyframe,
  };
  Action action = Action::Ignore;
  uint32_t stream = 0;
  bool operator==(const KeyframeRequestRead&) const = default;
};
KeyframeRequestRead readKeyframeRequest(std::string_view payload);

}  // namespace kandro::client
