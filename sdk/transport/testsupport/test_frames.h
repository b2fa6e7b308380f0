// Test helpers: the frames a transport test sends to the loopback service.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pkg/frame/frame.h"
#include "pkg/frame/frame_types.h"

namespace kandro::transport::testutil {

inline frame::Frame makeFrame(frame::FrameType type, uint8_t priority, std::string_view payload,
                              uint32_t stream = 0) {
  frame::Frame f;
  f.Type = type;
  f.SetPriority(priority);
  f.StreamID = stream;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

inline frame::Frame hello() {
  return makeFrame(frame::FrameHello, 1, R"({"features":[],"version":1})");
}

inline frame::Frame auth(const std::string& token, const std::string& user) {
  return makeFrame(frame::FrameAuth, 1, nlohmann::json{{"token", token}, {"user_id", user}}.dump());
}

// A chat message to `to`: the JSON header, the separator byte and the body.
inline frame::Frame message(const std::string& to, const std::string& body) {
  return makeFrame(frame::FrameData, 4, nlohmann::json{{"to", to}}.dump() + "\x1e" + body, 1);
}

}  // namespace kandro::transport::testutil
