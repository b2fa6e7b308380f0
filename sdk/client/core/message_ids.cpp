#include "sdk/client/core/message_ids.h"

#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <random>

#include <fmt/format.h>

namespace kandro::client {

namespace {

template <size_t N>
std::array<uint8_t, N> randomBytes() {
  std::array<uint8_t, N> b{};
  if (RAND_bytes(b.data(), static_cast<int>(N)) != 1) {
    // The system source as a last resort; ids need uniqueness, not secrecy.
    std::random_device rd;
    for (auto& x : b) x = static_cast<uint8_t>(rd());
  }
  return b;
}

}  // namespace

std::string newMessageID() {
  auto b = randomBytes<16>();
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

std::string newRoomMessageID(int64_t unixNanos) {
  const std::time_t secs = static_cast<std::time_t>(unixNanos / 1'000'000'000);
  const int millis = static_cast<int>((unixNanos / 1'000'000) % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  auto r = randomBytes<4>();
  return fmt::format("sdk-{:02}{:02}{:02}.{:03}-{:02x}{:02x}{:02x}{:02x}", local.tm_hour,
                     local.tm_min, local.tm_sec, millis, r[0], r[1], r[2], r[3]);
}

}  // namespace kandro::client
