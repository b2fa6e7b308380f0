#include "sdk/transport/h3/h3_frames.h"

namespace kandro::transport::h3 {

void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  if (v < 64) {
    out.push_back(static_cast<uint8_t>(v));
  } else if (v < 16384) {
    out.push_back(static_cast<uint8_t>(0x40 | (v >> 8)));
    out.push_back(static_cast<uint8_t>(v));
  } else if (v < (uint64_t{1} << 30)) {
    out.push_back(static_cast<uint8_t>(0x80 | (v >> 24)));
    for (int s = 16; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  } else {
    out.push_back(static_cast<uint8_t>(0xC0 | (v >> 56)));
    for (int s = 48; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  }
}

std::optional<std::pair<uint64_t, size_t>> getVarint(std::span<const uint8_t> in) {
  if (in.empty()) return std::nullopt;
  const size_t len = size_t{1} << (in[0] >> 6);
  if (in.size() < len) return std::nullopt;
  uint64_t v = in[0] & 0x3F;
  for (size_t i = 1; i < len; ++i) v = (v << 8) | in[i];
  return std::make_pair(v, len);
}

std::vector<uint8_t> encodeFrame(uint64_t type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(payload.size() + 16);
  putVarint(out, type);
  putVarint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> encodeSettings(const std::map<uint64_t, uint64_t>& settings) {
  std::vector<uint8_t> payload;
  for (const auto& [id, value] : settings) {
    putVarint(payload, id);
    putVarint(payload, value);
  }
  return encodeFrame(kFrameSettings, payload);
}

Result<std::map<uint64_t, uint64_t>> decodeSettings(std::span<const uint8_t> payload) {
  std::map<uint64_t, uint64_t> out;
  size_t pos = 0;
  while (pos < payload.size()) {
    auto id = getVarint(payload.subspan(pos));
    if (!id) return errors::make("h3: truncated settings");
    pos += id->second;
    auto value = getVarint(payload.subspan(pos));
    if (!value) return errors::make("h3: truncated settings");
    pos += value->second;
    if (!out.emplace(id->first, value->first).second) {
      return errors::make("h3: setting repeated");
    }
  }
  return out;
}

std::vector<uint8_t> encodeDatagram(int64_t streamId, std::span<const uint8_t> body) {
  std::vector<uint8_t> out;
  out.reserve(body.size() + 8);
  putVarint(out, static_cast<uint64_t>(streamId) / 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<std::pair<int64_t, std::span<const uint8_t>>> decodeDatagram(
    std::span<const uint8_t> dgram) {
  auto q = getVarint(dgram);
  if (!q || q->first > (uint64_t{1} << 60)) return std::nullopt;
  return std::make_pair(static_cast<int64_t>(q->first * 4), dgram.subspan(q->second));
}

Status FrameReader::feed(std::span<const uint8_t> bytes, std::vector<Frame>& out) {
  while (!bytes.empty() || !buf_.empty()) {
    if (dataLeft_ > 0) {
      // Inside a DATA frame: hand the bytes on as they come.
      std::span<const uint8_t> src = buf_.empty() ? bytes : std::span<const uint8_t>(buf_);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(dataLeft_, src.size()));
      out.push_back(Frame{kFrameData, std::vector<uint8_t>(src.begin(), src.begin() + n)});
      dataLeft_ -= n;
      if (buf_.empty()) {
        bytes = bytes.subspan(n);
      } else {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
      }
      continue;
    }
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    bytes = {};
    auto type = getVarint(buf_);
    if (!type) return okStatus();
    auto len = getVarint(std::span<const uint8_t>(buf_).subspan(type->second));
    if (!len) return okStatus();
    const size_t head = type->second + len->second;
    if (type->first == kFrameData) {
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head));
      dataLeft_ = len->first;
      if (dataLeft_ == 0) continue;
      if (buf_.empty()) return okStatus();
      continue;
    }
    if (len->first > kMaxControlFrame) return errors::make("h3: frame too large");
    if (buf_.size() < head + len->first) return okStatus();
    const auto begin = buf_.begin() + static_cast<std::ptrdiff_t>(head);
    const auto end = begin + static_cast<std::ptrdiff_t>(len->first);
    out.push_back(Frame{type->first, std::vector<uint8_t>(begin, end)});
    buf_.erase(buf_.begin(), end);
  }
  return okStatus();
}

}  // namespace kandro::transport::h3
