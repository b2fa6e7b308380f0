// Verify events as the SDK's verify callback hands them over, for the tests
// of E2EEVerifyStore.
#pragma once

#include <string>

namespace kandro::encryption::testing_support {

// A JSON list of `n` pieces: piece i has kind i mod 6 and colour i.
inline std::string sixPieces(int n = 6) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    out += "{\"k\":" + std::to_string(i % 6) + ",\"c\":" + std::to_string(i) + "}";
  }
  return out + "]";
}

// One event; `pieces` (a JSON list) only when not empty.
inline std::string event(const char* peer, const char* id, const char* kind,
                         const std::string& pieces = "") {
  std::string out =
      std::string(R"({"peer":")") + peer + R"(","id":")" + id + R"(","event":")" + kind + "\"";
  if (!pieces.empty()) out += ",\"pieces\":" + pieces;
  return out + "}";
}

}  // namespace kandro::encryption::testing_support
