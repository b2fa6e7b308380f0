#include "sdk/transport/eventstream/sse_parser.h"

#include <algorithm>
#include <vector>

namespace kandro::transport {

namespace {

constexpr std::string_view kEventPrefix = "event: ";
constexpr std::string_view kDataPrefix = "data: ";

}  // namespace

bool SseParser::handleLine(std::string_view line, const OnFrame& onFrame) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    bool more = true;
    if (event_ == "frame" && !data_.empty()) more = onFrame(data_);
    event_.clear();
    data_.clear();
    return more;
  }
  if (line.starts_with(kEventPrefix)) {
    event_.assign(line.substr(kEventPrefix.size()));
  } else if (line.starts_with(kDataPrefix)) {
    if (!data_.empty()) data_ += '\n';
    data_.append(line.substr(kDataPrefix.size()));
  }
  return true;
}

Result<bool> SseParser::feed(std::span<const uint8_t> bytes, const OnFrame& onFrame) {
  std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!in.empty()) {
    size_t lf = in.find('\n');
    if (lf == std::string_view::npos) {
      // The terminator still has to fit after these bytes.
      if (partial_.size() + in.size() >= kMaxSSELine) return ErrSSELineTooLong;
      partial_.append(in);
      return true;
    }
    if (partial_.size() + lf + 1 > kMaxSSELine) return ErrSSELineTooLong;
    bool more;
    if (partial_.empty()) {
      more = handleLine(in.substr(0, lf), onFrame);
    } else {
      partial_.append(in.substr(0, lf));
      more = handleLine(partial_, onFrame);
      partial_.clear();
    }
    in.remove_prefix(lf + 1);
    if (!more) return false;
  }
  return true;
}

Status readEventStream(HttpBody& body, const concurrency::Context& ctx,
                       const SseParser::OnFrame& onFrame) {
  SseParser parser;
  std::vector<uint8_t> chunk(64 * 1024);
  // Cancellation is checked before every line, not only between reads.
  auto guarded = [&](std::string_view data) { return !ctx.done() && onFrame(data); };
  for (;;) {
    if (ctx.done()) return okStatus();
    auto n = body.read(chunk, ctx);
    if (!n.ok()) return ctx.done() ? okStatus() : Status(n.error());
    if (*n == 0) return okStatus();
    auto more = parser.feed(std::span<const uint8_t>(chunk.data(), *n), guarded);
    if (!more.ok()) return more.error();
    if (!*more) return okStatus();
  }
}

}  // namespace kandro::transport
