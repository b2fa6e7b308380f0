#include "sdk/client/files/file_uuid.h"

#include <cctype>
#include <string>

#include <fmt/format.h>

namespace kandro::client {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

Status checkHyphenated(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? s[i] != '-' : !isHex(s[i])) return errors::make("invalid UUID format");
  }
  return okStatus();
}

}  // namespace

Status parseUUID(std::string_view s) {
  switch (s.size()) {
    case 36:
      return checkHyphenated(s);
    case 45: {
      std::string prefix(s.substr(0, 9));
      for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (prefix != "urn:uuid:")
        return errors::format("invalid urn prefix: \"{}\"", s.substr(0, 9));
      return checkHyphenated(s.substr(9));
    }
    case 38:
      if (s.front() != '{' || s.back() != '}') return errors::make("invalid UUID format");
      return checkHyphenated(s.substr(1, 36));
    case 32:
      for (char c : s) {
        if (!isHex(c)) return errors::make("invalid UUID format");
      }
      return okStatus();
    default:
      return errors::format("invalid UUID length: {}", s.size());
  }
}

}  // namespace kandro::client
