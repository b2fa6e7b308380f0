// Random hexadecimal text for the loopback service's tokens, ids and salts.
#pragma once

#include <openssl/rand.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kandro::testing {

// `bytes` random bytes as 2 * `bytes` lowercase hexadecimal digits.
inline std::string randomHex(size_t bytes) {
  std::vector<uint8_t> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) std::abort();
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (uint8_t b : raw) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace kandro::testing
