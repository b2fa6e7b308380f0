// An outgoing message held until it can be decided (a direct message waiting
// for its keys, or a group message waiting for the group's epoch).
#pragma once

#include <cstdint>
#include <vector>

#include "pkg/frame/records_message.h"

namespace kandro::client {

struct HeldSend {
  frame::MessageHeader header;
  std::vector<uint8_t> body;
};

}  // namespace kandro::client
