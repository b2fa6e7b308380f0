// Byte and text views the key manager's files share when bodies move between
// JSON text and message payloads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::client {

inline std::string_view textOf(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

inline std::vector<uint8_t> bytesCopy(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace kandro::client
