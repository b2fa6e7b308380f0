// What the send-rate regulator takes of one of the peer's reports about the
// media it receives from us, and the receiver's verdict on the path's queues.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>

#include "sdk/client/calls/quality/link_usage.h"

namespace kandro::client {

struct PeerReport {
  LinkUsage usage = LinkUsage::Normal;
  int overMs = 0;        // the receiver's standing delay above its resting level
  double videoLoss = 0;  // 0 to 1
  double audioLoss = 0;  // 0 to 1
  int rateBps = 0;       // video bit/s received over the report's interval
  int intervalMs = 0;
  uint32_t videoExpected = 0;  // video fragments
  uint32_t videoGot = 0;
  uint32_t audioExpected = 0;  // audio units
  uint32_t audioGot = 0;
  uint32_t videoBytes = 0;
};

}  // namespace kandro::client
