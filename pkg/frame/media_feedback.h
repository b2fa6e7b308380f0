// The media feedback payload (frame type 79): how a received media stream
// arrives, sent back to its sender during a call.
//
// Payload: the JSON of MediaFeedbackHeader, one byte 0x1E, then a body that is
// either the JSON of MediaFeedback (every kind but "report"; first byte '{')
// or the 26-byte binary report (first byte 1), big-endian:
//
//   0  1  the value 1          11 2  VideoPackets (capped at 65535)
//   1  2  IntervalMs (capped)  13 2  VideoPacketsExpected (capped)
//   3  2  VideoReceived        15 2  DelayGrowthMs (clamped to int16)
//   5  2  VideoLost            17 4  VideoBytes
//   7  2  AudioReceived        21 4  DelayOverMs (signed)
//   9  2  AudioExpected        25 1  Usage
//
// Nothing here logs: every failure is an error or an empty result, and the
// caller drops the feedback.
//
// Thread safety: plain value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"

namespace kandro::frame {

inline constexpr uint8_t kMediaFeedbackSeparator = 0x1E;
inline constexpr size_t kMediaReportSize = 26;
inline constexpr uint8_t kMediaReportMarker = 1;

// The routing head of every feedback payload; StreamID is the stream as the
// receiver sees it on the wire.
struct MediaFeedbackHeader {
  std::string RoomID{};
  uint32_t StreamID = 0;

  static constexpr std::string_view kJsonName = "MediaFeedbackHeader";
  static constexpr auto jsonFields() {
    using R = MediaFeedbackHeader;
    return std::tuple{always("room_id", &R::RoomID), always("stream_id", &R::StreamID)};
  }
  bool operator==(const MediaFeedbackHeader&) const = default;
};

// One video frame of a negative acknowledgement. Missing: bit i set means
// fragment i is missing. From, when not 0: every fragment from this index on is
// missing too. Whole: nothing of the frame arrived.
struct MediaNackFrame {
  uint32_t Seq = 0;
  uint64_t Missing = 0;
  uint8_t From = 0;
  bool Whole = false;

  static constexpr std::string_view kJsonName = "MediaNackFrame";
  static constexpr auto jsonFields() {
    using R = MediaNackFrame;
    return std::tuple{always("seq", &R::Seq), omitEmpty("missing", &R::Missing),
                      omitEmpty("from", &R::From), omitEmpty("whole", &R::Whole)};
  }
  bool operator==(const MediaNackFrame&) const = default;
};

// Kind "report" (a reception report) or "nack" (at most 16 Frames).
struct MediaFeedback {
  std::string Kind{};
  uint32_t IntervalMs = 0;
  uint32_t VideoReceived = 0;
  uint32_t VideoLost = 0;
  uint32_t VideoPackets = 0;
  uint32_t VideoPacketsExpected = 0;
  uint32_t VideoBytes = 0;
  uint32_t AudioReceived = 0;
  uint32_t AudioExpected = 0;
  int32_t DelayGrowthMs = 0;
  int32_t DelayOverMs = 0;
  uint8_t Usage = 0;
  std::vector<MediaNackFrame> Frames{};

  static constexpr std::string_view kJsonName = "MediaFeedback";
  static constexpr auto jsonFields() {
    using R = MediaFeedback;
    return std::tuple{always("kind", &R::Kind),
                      omitEmpty("interval_ms", &R::IntervalMs),
                      omitEmpty("video_received", &R::VideoReceived),
                      omitEmpty("video_lost", &R::VideoLost),
                      omitEmpty("video_packets", &R::VideoPackets),
                      omitEmpty("video_packets_expected", &R::VideoPacketsExpected),
                      omitEmpty("video_bytes", &R::VideoBytes),
                      omitEmpty("audio_received", &R::AudioReceived),
                      omitEmpty("audio_expected", &R::AudioExpected),
                      omitEmpty("delay_growth_ms", &R::DelayGrowthMs),
                      omitEmpty("delay_over_ms", &R::DelayOverMs),
                      omitEmpty("usage", &R::Usage),
                      omitEmpty("frames", &R::Frames)};
  }
  bool operator==(const MediaFeedback&) const = default;
};

// Header JSON, 0x1E, the feedback as a JSON body.
Result<std::vector<uint8_t>> EncodeMediaFeedback(std::string_view roomId, uint32_t streamId,
                                                 const MediaFeedback& feedback);

// Header JSON, 0x1E, the 26-byte report body (27 bytes longer than the header
// JSON). Kind, Frames and anything beyond the report table are not written.
Result<std::vector<uint8_t>> EncodeMediaReport(std::string_view roomId, uint32_t streamId,
                                               const MediaFeedback& feedback);

struct MediaFeedbackHeadView {
  MediaFeedbackHeader Header{};
  // The bytes after the 0x1E (possibly none); aliases the payload.
  std::span<const uint8_t> Body;
};

// Reads the head without touching the body, so that a receiver can route or
// drop feedback first. Nothing when there is no 0x1E, it is the first byte,
// the head is not valid JSON, or the room id is empty.
std::optional<MediaFeedbackHeadView> MediaFeedbackHead(std::span<const uint8_t> payload);

// The feedback in a body: the binary report (first byte 1, at least 26 bytes;
// bytes past the 26th are ignored; kind "report") or JSON. Nothing for an empty
// body, a short report or JSON that does not decode.
std::optional<MediaFeedback> DecodeMediaFeedback(std::span<const uint8_t> body);

}  // namespace kandro::frame
