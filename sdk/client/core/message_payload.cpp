#include "sdk/client/core/message_payload.h"

#include <algorithm>
#include <cctype>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

namespace log = kandro::logger;

Result<std::vector<uint8_t>> buildPayload(const frame::MessageHeader& header,
                                          std::span<const uint8_t> body) {
  auto json = frame::encodeJson(header);
  std::string_view head = json.ok() ? std::string_view(*json) : std::string_view();
  std::vector<uint8_t> out(head.size() + 1 + body.size());
  std::copy(head.begin(), head.end(), out.begin());
  out[head.size()] = kRecordSeparator;
  std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size() + 1));
  return out;
}

ParseOption WithHeaderFields(std::vector<std::string> fields) {
  return [fields = std::move(fields)](ParseOptions& o) { o.fields = fields; };
}
ParseOption WithBodyCopy() {
  return [](ParseOptions& o) { o.asString = true; };
}
ParseOption WithoutHeader() {
  return [](ParseOptions& o) { o.ignoreHeader = true; };
}

namespace {

frame::MessageHeader keepFields(const frame::MessageHeader& h,
                                const std::vector<std::string>& fields) {
  frame::MessageHeader out;
  for (std::string name : fields) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "id" || name == "message_id") {
      out.MessageID = h.MessageID;
    } else if (name == "from" || name == "sender_id") {
      out.SenderID = h.SenderID;
    } else if (name == "to" || name == "target_id") {
      out.TargetID = h.TargetID;
    } else if (name == "ts" || name == "timestamp") {
      out.Timestamp = h.Timestamp;
    } else if (name == "sequence") {
      out.Sequence = h.Sequence;
    } else if (name == "persistent") {
      out.Persistent = h.Persistent;
    }
  }
  return out;
}

}  // namespace

ParseOptions collectParseOptions(const std::vector<ParseOption>& opts) {
  ParseOptions o;
  for (const auto& opt : opts) {
    if (opt) opt(o);
  }
  return o;
}

ParsedMessage applyParseOptions(const ParsedMessage& full, const ParseOptions& o) {
  ParsedMessage out;
  out.RawFrame = full.RawFrame;
  out.Body = o.asString ? frame::PayloadBytes::copyOf(full.Body.bytes())
                        : frame::PayloadBytes::view(full.Body.bytes());
  if (o.ignoreHeader) return out;
  out.Header = o.fields.empty() ? full.Header : keepFields(full.Header, o.fields);
  return out;
}

Result<ParsedMessage> ParseMessage(const frame::Frame& f, const std::vector<ParseOption>& opts) {
  if (f.Type != frame::FrameData && f.Type != frame::FrameRoomMessage) {
    return errors::format("unsupported frame type: {} (only FrameData/FrameRoomMessage supported)",
                          f.Type);
  }
  auto payload = f.Payload.bytes();
  ParsedMessage out;
  out.RawFrame = &f;
  out.Body = frame::PayloadBytes::view(payload);
  auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.end() || sep == payload.begin()) {
    log::S()->debug("missing RS separator, using entire payload as body",
                    {log::uinteger("payload_len", payload.size())});
  } else {
    std::string_view headerText(reinterpret_cast<const char*>(payload.data()),
                                static_cast<size_t>(sep - payload.begin()));
    auto header = frame::decodeJson<frame::MessageHeader>(headerText);
    if (header.ok()) {
      out.Header = std::move(*header);
      out.Body = frame::PayloadBytes::view(payload.subspan(headerText.size() + 1));
    } else {
      log::S()->warn(
          "failed to parse header",
          {log::err(header.error()), log::str("payload_prefix", f.Payload.text().substr(0, 64))});
    }
  }
  if (opts.empty()) return out;
  return applyParseOptions(out, collectParseOptions(opts));
}

}  // namespace kandro::client
