// The event-stream ("text/event-stream") reader of the HTTP transports: it
// turns the bytes of a stream response into the data of "frame" events.
//
// Format: lines end with LF or CR LF. "event: <name>" names the event,
// "data: <text>" adds a line to its data (joined with LF), an empty line ends
// it. Only the exact prefixes with one space count; every other line
// (comments, other fields, prefixes without the space) is ignored. An event
// counts only when its name is exactly "frame" and it has data; an event still
// open when the body ends is dropped. A line with its terminator must fit in
// kMaxSSELine bytes: a longer one fails the stream.
//
// Thread safety: a parser belongs to one stream connection and one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "sdk/transport/eventstream/http_client.h"

namespace kandro::transport {

inline constexpr size_t kMaxSSELine = 4 * 1024 * 1024;

KANDRO_SENTINEL inline const Error ErrSSELineTooLong = errors::sentinel("sse: line too long");

class SseParser {
 public:
  // Receives the data of one frame event; returns false to stop reading.
  using OnFrame = std::function<bool(std::string_view data)>;

  // Feeds the next bytes of the body. Fails with ErrSSELineTooLong; answers
  // false (successfully) when `onFrame` asked to stop.
  Result<bool> feed(std::span<const uint8_t> bytes, const OnFrame& onFrame);

 private:
  bool handleLine(std::string_view line, const OnFrame& onFrame);

  std::string partial_;  // the bytes of the line under way
  std::string event_;
  std::string data_;
};

// Reads `body` with an SseParser and hands every frame event's data to
// `onFrame`, checking `ctx` before each line. Succeeds at the clean end of the
// body or when `ctx` ended between lines; fails with the read error or
// ErrSSELineTooLong.
Status readEventStream(HttpBody& body, const concurrency::Context& ctx,
                       const SseParser::OnFrame& onFrame);

}  // namespace kandro::transport
