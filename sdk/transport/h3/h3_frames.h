// HTTP/3 wire pieces that the QUIC connection carries: variable-length
// integers, frames (type, length, payload), the SETTINGS payload, stream
// types of unidirectional streams, and the HTTP datagram prefix (the quarter
// stream id that binds a datagram to its request).
//
// Thread safety: free functions are pure; a FrameReader belongs to one stream.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::transport::h3 {

inline constexpr uint64_t kFrameData = 0x00;
inline constexpr uint64_t kFrameHeaders = 0x01;
inline constexpr uint64_t kFrameSettings = 0x04;
inline constexpr uint64_t kFrameGoaway = 0x07;

inline constexpr uint64_t kStreamControl = 0x00;
inline constexpr uint64_t kStreamQpackEncoder = 0x02;
inline constexpr uint64_t kStreamQpackDecoder = 0x03;

inline constexpr uint64_t kSettingQpackMaxTableCapacity = 0x01;
inline constexpr uint64_t kSettingQpackBlockedStreams = 0x07;
// RFC 9297: the peer accepts HTTP datagrams.
inline constexpr uint64_t kSettingH3Datagram = 0x33;

// Largest HEADERS or SETTINGS frame accepted; DATA frames stream through.
inline constexpr uint64_t kMaxControlFrame = 64 * 1024;

void putVarint(std::vector<uint8_t>& out, uint64_t v);
// The integer at the front of `in` and its length; nothing when `in` is too
// short to hold it.
std::optional<std::pair<uint64_t, size_t>> getVarint(std::span<const uint8_t> in);

std::vector<uint8_t> encodeFrame(uint64_t type, std::span<const uint8_t> payload);
std::vector<uint8_t> encodeSettings(const std::map<uint64_t, uint64_t>& settings);
Result<std::map<uint64_t, uint64_t>> decodeSettings(std::span<const uint8_t> payload);

// Datagram payload for the request stream `streamId`: quarter stream id, then
// `body`.
std::vector<uint8_t> encodeDatagram(int64_t streamId, std::span<const uint8_t> body);
// The request stream id a datagram is bound to and its body; nothing for a
// datagram without a whole prefix.
std::optional<std::pair<int64_t, std::span<const uint8_t>>> decodeDatagram(
    std::span<const uint8_t> dgram);

// Splits the bytes of one stream into frames as they come. DATA payloads come
// out piece by piece (`partial` set until the frame's last byte); every other
// frame comes out whole and must fit kMaxControlFrame.
class FrameReader {
 public:
  struct Frame {
    uint64_t type = 0;
    std::vector<uint8_t> payload;
  };
  // Appends bytes and takes out every frame (or DATA piece) now complete.
  // Fails on a control frame larger than the limit.
  Status feed(std::span<const uint8_t> bytes, std::vector<Frame>& out);
  // True between frames (a clean place for the stream to end).
  bool atBoundary() const { return buf_.empty() && dataLeft_ == 0; }

 private:
  std::vector<uint8_t> buf_;
  uint64_t dataLeft_ = 0;  // bytes of the current DATA frame still to come
};

}  // namespace kandro::transport::h3
