// SendCredit: the capability of a transport that holds the frames given to
// SendFrame for a writer task of its own to say when it is ready for more.
//
// A sender with priority queues of its own hands such a transport its next
// frame only then. Frames then wait in the sender's queues, where a frame
// queued later at a higher priority still goes first, instead of piling up
// behind each other in the transport: the sender's order is the order on the
// wire. Media frames (SendFrameMedia) never wait for it.
//
// Thread safety: as the transport's; the case may be waited on from any
// thread.
#pragma once

#include "internal/concurrency/select.h"

namespace kandro::transport {

class SendCredit {
 public:
  virtual ~SendCredit() = default;
  // A select case that completes, taking nothing, while the transport is
  // ready for another frame, and for good once it has closed. SendFrame does
  // not wait for it.
  virtual concurrency::Case ReadyForMore() = 0;
};

}  // namespace kandro::transport
