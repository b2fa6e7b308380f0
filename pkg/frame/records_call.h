// Call signalling and media-control records: the call server of a redirect,
// the call status query and answer, the keyframe request, the small JSON
// bodies of the call frames, and the 8-byte binary media header in front of
// every audio unit and video fragment.
//
// Thread safety: plain value types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/frame/json_record.h"

namespace kandro::frame {

// A port for a transport mode; Found is false when the server offers none.
struct ModePort {
  int64_t Port = 0;
  bool Found = false;
  bool operator==(const ModePort&) const = default;
};

// The call server named in a redirect. A port of 0 means the server offers no
// such transport.
struct CallServerEndpoints {
  std::string Host{};
  int64_t WSPort = 0;
  int64_t GRPCPort = 0;
  int64_t QUICPort = 0;
  int64_t HTTP3Port = 0;

  // "ws" and "h2" give WSPort, "h3" HTTP3Port, "grpc" GRPCPort, "quic"
  // QUICPort; any other mode gives 0, not found.
  ModePort PortForMode(std::string_view mode) const;

  static constexpr std::string_view kJsonName = "CallServerEndpoints";
  static constexpr auto jsonFields() {
    using R = CallServerEndpoints;
    return std::tuple{always("host", &R::Host), always("ws_port", &R::WSPort),
                      always("grpc_port", &R::GRPCPort), always("quic_port", &R::QUICPort),
                      always("http3_port", &R::HTTP3Port)};
  }
  bool operator==(const CallServerEndpoints&) const = default;
};

// Frame type 76.
struct CallStatusQuery {
  std::string CallID{};

  static constexpr std::string_view kJsonName = "CallStatusQuery";
  static constexpr auto jsonFields() {
    return std::tuple{always("call_id", &CallStatusQuery::CallID)};
  }
  bool operator==(const CallStatusQuery&) const = default;
};

// Frame type 77.
struct CallStatus {
  std::string CallID{};
  std::string State{};

  static constexpr std::string_view kJsonName = "CallStatus";
  static constexpr auto jsonFields() {
    return std::tuple{always("call_id", &CallStatus::CallID), always("state", &CallStatus::State)};
  }
  bool operator==(const CallStatus&) const = default;
};

// Frame type 78. Unanswered: earlier requests for the stream stayed
// unanswered; the receiver notes it instead of producing a keyframe.
struct CallKeyframeRequest {
  std::string CallID{};
  std::string RoomID{};
  uint32_t StreamID = 0;
  bool Unanswered = false;

  static constexpr std::string_view kJsonName = "CallKeyframeRequest";
  static constexpr auto jsonFields() {
    using R = CallKeyframeRequest;
    return std::tuple{omitEmpty("call_id", &R::CallID), always("room_id", &R::RoomID),
                      always("stream_id", &R::StreamID), omitEmpty("unanswered", &R::Unanswered)};
  }
  bool operator==(const CallKeyframeRequest&) const = default;
};

// Body of frame type 1 (open stream, when answering). The keys of this body
// and of types 68 and 70 are in alphabetical order.
struct CallOpenStreamBody {
  std::string CallID{};
  std::string Kind{};
  std::string RoomID{};

  static constexpr std::string_view kJsonName = "CallOpenStreamBody";
  static constexpr auto jsonFields() {
    using R = CallOpenStreamBody;
    return std::tuple{always("call_id", &R::CallID), always("kind", &R::Kind),
                      always("room_id", &R::RoomID)};
  }
  bool operator==(const CallOpenStreamBody&) const = default;
};

// Body of frame type 64 as sent; e2e is left out when false.
struct CallInviteBody {
  std::string CalleeID{};
  std::string RoomID{};
  std::string Kind{};
  bool E2E = false;

  static constexpr std::string_view kJsonName = "CallInviteBody";
  static constexpr auto jsonFields() {
    using R = CallInviteBody;
    return std::tuple{always("callee_id", &R::CalleeID), always("room_id", &R::RoomID),
                      always("kind", &R::Kind), omitEmpty("e2e", &R::E2E)};
  }
  bool operator==(const CallInviteBody&) const = default;
};

// Body of frame type 68 (join media).
struct CallJoinMediaBody {
  std::string CallID{};
  std::string RoomID{};

  static constexpr std::string_view kJsonName = "CallJoinMediaBody";
  static constexpr auto jsonFields() {
    using R = CallJoinMediaBody;
    return std::tuple{always("call_id", &R::CallID), always("room_id", &R::RoomID)};
  }
  bool operator==(const CallJoinMediaBody&) const = default;
};

// Body of frame type 69 (redirect, received).
struct CallRedirectBody {
  std::string CallID{};
  std::string Addr{};
  CallServerEndpoints Endpoints{};

  static constexpr std::string_view kJsonName = "CallRedirectBody";
  static constexpr auto jsonFields() {
    using R = CallRedirectBody;
    return std::tuple{always("call_id", &R::CallID), always("addr", &R::Addr),
                      always("endpoints", &R::Endpoints)};
  }
  bool operator==(const CallRedirectBody&) const = default;
};

// Body of frame type 70 (cancel).
struct CallCancelBody {
  std::string CallID{};
  std::string Reason{};
  std::string RoomID{};

  static constexpr std::string_view kJsonName = "CallCancelBody";
  static constexpr auto jsonFields() {
    using R = CallCancelBody;
    return std::tuple{always("call_id", &R::CallID), always("reason", &R::Reason),
                      always("room_id", &R::RoomID)};
  }
  bool operator==(const CallCancelBody&) const = default;
};

// The 8 bytes in front of every audio unit (type 74) and video fragment
// (type 75): sequence number and presentation time stamp, big-endian.
struct MediaHeader {
  static constexpr size_t kSize = 8;

  uint32_t Seq = 0;
  uint32_t PTS = 0;

  std::array<uint8_t, kSize> encode() const;
  // The header at the front of `bytes`, or nothing when fewer than 8 bytes.
  static std::optional<MediaHeader> decode(std::span<const uint8_t> bytes);

  bool operator==(const MediaHeader&) const = default;
};

}  // namespace kandro::frame
