// What the send-rate regulator takes of one of the peer's reports about the
// media it receives from us, and the receiver's verdict on the path's queues.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>

namespace kandro::client {

// The delay trend detector's verdict, one byte on the wire.
enum class LinkUsage : uint8_t { Normal = 0, Overuse = 1, Underuse = 2 };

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
