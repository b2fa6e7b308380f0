// The message payload: the header's JSON, one 0x1E byte, then the body.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

inline constexpr uint8_t kRecordSeparator = 0x1E;

// header JSON + 0x1E + body.
Result<std::vector<uint8_t>> buildPayload(const frame::MessageHeader& header,
                                          std::span<const uint8_t> body);

struct ParsedMessage {
  frame::MessageHeader Header;
  std::vector<uint8_t> Body;
};

// Splits a type-3 or type-21 frame at its first 0x1E: the header before, the
// body after. Without a separator (or with one in front), or with a header
// that does not decode, the whole payload is the body.
Result<ParsedMessage> ParseMessage(const frame::Frame& f);

}  // namespace kandro::client
