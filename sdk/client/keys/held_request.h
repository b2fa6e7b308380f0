// A key packet, key request, history packet or epoch packet held until its
// sender's record (or, for an epoch packet, its group's member list) is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

struct HeldRequest {
  frame::MessageHeader header;
  std::vector<uint8_t> body;
  // An epoch packet's group and when it was first taken.
  std::string group{};
  concurrency::TimePoint at{};
};

}  // namespace kandro::client
