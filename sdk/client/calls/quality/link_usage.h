// LinkUsage: the receiver's one-byte verdict on the path of a call's media,
// carried in every media feedback report and read by the sender's rate
// regulator: the queues on the path are steady, filling or draining.
#pragma once

#include <cstdint>

namespace kandro::client {

enum class LinkUsage : uint8_t {
  Normal = 0,
  Overuse = 1,
  Underuse = 2,
};

}  // namespace kandro::client
