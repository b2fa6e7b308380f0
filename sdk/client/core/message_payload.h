// The message payload of frame types 3, 21 and 113: the header's compact JSON,
// one 0x1E byte, then the body (text, an event's JSON or a sealed envelope).
// There is no length field; readers split at the first 0x1E.
//
// Thread safety: free functions without state; callable from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

inline constexpr uint8_t kRecordSeparator = 0x1E;

// header JSON + 0x1E + body, in one buffer of the exact final size. A header
// that does not encode leaves the header part empty; the call never fails.
Result<std::vector<uint8_t>> buildPayload(const frame::MessageHeader& header,
                                          std::span<const uint8_t> body);

// One parsed message. Body views the frame's payload (valid while the frame
// lives) unless the body-as-string option asked for a private copy; RawFrame
// points at the parsed frame and is valid as long as that frame.
struct ParsedMessage {
  frame::MessageHeader Header;
  frame::PayloadBytes Body;
  const frame::Frame* RawFrame = nullptr;
};

struct ParseOptions {
  std::vector<std::string> fields;  // header fields to keep; empty keeps all
  bool asString = false;            // body as a private copy
  bool ignoreHeader = false;        // header returned empty
};

using ParseOption = std::function<void(ParseOptions&)>;

// Keeps only the named header fields ("id"/"message_id", "from"/"sender_id",
// "to"/"target_id", "ts"/"timestamp", "sequence", "persistent"; any case).
ParseOption WithHeaderFields(std::vector<std::string> fields);
// Returns the body as a private copy that outlives the frame.
ParseOption WithBodyCopy();
// Returns an empty header.
ParseOption WithoutHeader();

// The options collected from a list of ParseOption.
ParseOptions collectParseOptions(const std::vector<ParseOption>& opts);

// One listener's view of a message parsed with no options: the header cut
// to the kept fields (or emptied), the body copied when asked. The frame is
// not parsed again.
ParsedMessage applyParseOptions(const ParsedMessage& full, const ParseOptions& o);

// Splits a type-3 or type-21 frame at its first 0x1E: the header before, the
// body after. Without a separator (or with one in front), or with a header
// that does not decode, the whole payload is the body. Fails only for other
// frame types.
Result<ParsedMessage> ParseMessage(const frame::Frame& f,
                                   const std::vector<ParseOption>& opts = {});

}  // namespace kandro::client
