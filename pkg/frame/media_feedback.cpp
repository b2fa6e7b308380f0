#include "pkg/frame/media_feedback.h"

#include <algorithm>
#include <limits>

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(MediaFeedbackHeader);
KANDRO_FRAME_JSON_RECORD(MediaNackFrame);
KANDRO_FRAME_JSON_RECORD(MediaFeedback);

namespace {

std::string_view asText(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Result<std::vector<uint8_t>> headWithSeparator(std::string_view roomId, uint32_t streamId) {
  Result<std::string> head = encodeJson(MediaFeedbackHeader{std::string(roomId), streamId});
  if (!head.ok()) return head.error();
  std::vector<uint8_t> out(head->begin(), head->end());
  out.push_back(kMediaFeedbackSeparator);
  return out;
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

uint16_t capped16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 65535)); }

uint16_t get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t{get16(b, at)} << 16) | get16(b, at + 2);
}

}  // namespace

Result<std::vector<uint8_t>> EncodeMediaFeedback(std::string_view roomId, uint32_t streamId,
                                                 const MediaFeedback& feedback) {
  Result<std::vector<uint8_t>> out = headWithSeparator(roomId, streamId);
  if (!out.ok()) return out;
  Result<std::string> body = encodeJson(feedback);
  if (!body.ok()) return body.error();
  out->insert(out->end(), body->begin(), body->end());
  return out;
}

Result<std::vector<uint8_t>> EncodeMediaReport(std::string_view roomId, uint32_t streamId,
                                               const MediaFeedback& f) {
  Result<std::vector<uint8_t>> res = headWithSeparator(roomId, streamId);
  if (!res.ok()) return res;
  std::vector<uint8_t>& out = *res;
  out.push_back(kMediaReportMarker);
  put16(out, capped16(f.IntervalMs));
  put16(out, capped16(f.VideoReceived));
  put16(out, capped16(f.VideoLost));
  put16(out, capped16(f.AudioReceived));
  put16(out, capped16(f.AudioExpected));
  put16(out, capped16(f.VideoPackets));
  put16(out, capped16(f.VideoPacketsExpected));
  const int32_t growth = std::clamp<int32_t>(f.DelayGrowthMs, std::numeric_limits<int16_t>::min(),
                                             std::numeric_limits<int16_t>::max());
  put16(out, static_cast<uint16_t>(static_cast<int16_t>(growth)));
  put32(out, f.VideoBytes);
  put32(out, static_cast<uint32_t>(f.DelayOverMs));
  out.push_back(f.Usage);
  return res;
}

std::optional<MediaFeedbackHeadView> MediaFeedbackHead(std::span<const uint8_t> payload) {
  auto sep = std::find(payload.begin(), payload.end(), kMediaFeedbackSeparator);
  if (sep == payload.end() || sep == payload.begin()) return std::nullopt;
  const auto headLen = static_cast<size_t>(sep - payload.begin());
  Result<MediaFeedbackHeader> head =
      decodeJson<MediaFeedbackHeader>(asText(payload.first(headLen)));
  if (!head.ok() || head->RoomID.empty()) return std::nullopt;
  return MediaFeedbackHeadView{std::move(*head), payload.subspan(headLen + 1)};
}

std::optional<MediaFeedback> DecodeMediaFeedback(std::span<const uint8_t> body) {
  if (body.empty()) return std::nullopt;
  if (body[0] == kMediaReportMarker) {
    if (body.size() < kMediaReportSize) return std::nullopt;
    MediaFeedback f;
    f.Kind = "report";
    f.IntervalMs = get16(body, 1);
    f.VideoReceived = get16(body, 3);
    f.VideoLost = get16(body, 5);
    f.AudioReceived = get16(body, 7);
    f.AudioExpected = get16(body, 9);
    f.VideoPackets = get16(body, 11);
    f.VideoPacketsExpected = get16(body, 13);
    f.DelayGrowthMs = static_cast<int16_t>(get16(body, 15));
    f.VideoBytes = get32(body, 17);
    f.DelayOverMs = static_cast<int32_t>(get32(body, 21));
    f.Usage = body[25];
    return f;
  }
  Result<MediaFeedback> f = decodeJson<MediaFeedback>(asText(body));
  if (!f.ok()) return std::nullopt;
  return std::move(*f);
}

}  // namespace kandro::frame
