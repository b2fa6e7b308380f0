#include "sdk/client/message_payload.h"

#include <algorithm>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

Result<std::vector<uint8_t>> buildPayload(const frame::MessageHeader& header,
                                          std::span<const uint8_t> body) {
  auto json = frame::encodeJson(header);
  if (!json.ok()) return json.error();
  std::vector<uint8_t> out;
  out.reserve(json->size() + 1 + body.size());
  out.insert(out.end(), json->begin(), json->end());
  out.push_back(kRecordSeparator);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Result<ParsedMessage> ParseMessage(const frame::Frame& f) {
  if (f.Type != frame::FrameData && f.Type != frame::FrameRoomMessage) {
    return errors::format("unsupported frame type: {} (only FrameData/FrameRoomMessage supported)",
                          f.Type);
  }
  auto payload = f.Payload.bytes();
  ParsedMessage out;
  auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.end() || sep == payload.begin()) {
    logger::S()->debug("missing RS separator, using entire payload as body");
    out.Body.assign(payload.begin(), payload.end());
    return out;
  }
  std::string_view headerText(reinterpret_cast<const char*>(payload.data()),
                              static_cast<size_t>(sep - payload.begin()));
  auto header = frame::decodeJson<frame::MessageHeader>(headerText);
  if (!header.ok()) {
    logger::S()->debug("failed to parse header", {logger::err(header.error())});
    out.Body.assign(payload.begin(), payload.end());
    return out;
  }
  out.Header = std::move(*header);
  out.Body.assign(sep + 1, payload.end());
  return out;
}

}  // namespace kandro::client
