// Test helpers: hex and the "name = hex" vector files kept in testdata/.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kandro::e2ee::testing {

inline std::string testdataPath(const std::string& name) {
  return std::string(KANDRO_E2EE_PRIMITIVES_TESTDATA) + "/" + name;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(testdataPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length");
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    throw std::runtime_error("bad hex digit");
  };
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

inline std::string hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The entries of a file of "name = hex" lines, in order. Some names carry a
// decimal rendering before the hex ("A[0, 0] = {...} = hex"): the value is the
// text after the last " = ". Entries given only in decimal are skipped.
class VectorFile {
 public:
  explicit VectorFile(const std::string& name) {
    std::istringstream lines(readFile(name));
    std::string line;
    while (std::getline(lines, line)) {
      auto first = line.find(" = ");
      if (first == std::string::npos) continue;
      auto last = line.rfind(" = ");
      std::string value = line.substr(last + 3);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      if (value.starts_with("{")) continue;  // decimal rendering only
      entries_.emplace_back(line.substr(0, first), unhex(value));
    }
  }

  // The first entry called `key`.
  const std::vector<uint8_t>& get(const std::string& key) const {
    for (const auto& [k, v] : entries_) {
      if (k == key) return v;
    }
    throw std::runtime_error("no entry " + key);
  }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
};

}  // namespace kandro::e2ee::testing
