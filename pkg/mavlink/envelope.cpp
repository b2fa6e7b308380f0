#include "pkg/mavlink/envelope.h"

#include <algorithm>

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {
KANDRO_FRAME_JSON_RECORD(mavlink::ExternalProtocolEnvelopeHeader);
}  // namespace kandro::frame

namespace kandro::mavlink {

std::vector<uint8_t> buildEnvelope(std::string_view headerJson, std::span<const uint8_t> body) {
  std::vector<uint8_t> out;
  out.reserve(headerJson.size() + 1 + body.size());
  out.insert(out.end(), headerJson.begin(), headerJson.end());
  out.push_back(kRecordSeparator);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Result<Envelope> parseEnvelope(std::span<const uint8_t> payload) {
  auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.end()) return ErrMissingSeparator;
  const auto headerLen = static_cast<size_t>(sep - payload.begin());
  std::string_view text(reinterpret_cast<const char*>(payload.data()), headerLen);
  auto header = frame::decodeJson<ExternalProtocolEnvelopeHeader>(text);
  if (!header.ok()) return header.error();
  return Envelope{std::move(*header), payload.subspan(headerLen + 1)};
}

}  // namespace kandro::mavlink
