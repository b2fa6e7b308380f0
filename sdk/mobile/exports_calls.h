// What the call exports compute beside the client: the packed form of the
// video target and the result code of a video frame send.
//
// Thread safety: pure functions.
#pragma once

#include "internal/errors/result.h"
#include "sdk/client/calls/quality/send_rate_target.h"

namespace kandro::mobile {

// Bits 0-31 bitrate, 32-39 frame-rate divisor, 40 paused, 41-44 step + 1
// (only with a bitrate above 0), 48-55 audio loss percent, 56-63 audio
// kbit/s (at most 127): never negative.
long long packVideoTarget(const client::VideoTarget& t);
// 0 sent, 1 queue full, 2 a keyframe is wanted first, 3 sent but a keyframe
// was asked for, -3 too large to fragment, -1 any other failure.
int videoSendResult(const Status& st);

}  // namespace kandro::mobile
