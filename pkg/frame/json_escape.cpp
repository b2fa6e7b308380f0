// JSON string escaping: the service encoder's escapes and the standard ones.
#include "pkg/frame/json_escape.h"

#include "pkg/frame/utf8.h"

namespace kandro::frame {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool needsEscape(uint8_t c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
}

void appendControlEscape(std::string& out, uint8_t c) {
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  appendJsonEscaped(out, s);
  out += '"';
}

void appendJsonEscaped(std::string& out, std::string_view s) {
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (!needsEscape(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t n = utf8SequenceLength(s.substr(i));
      if (n == 0) {
        out.append(s.substr(start, i - start));
        out += "\\ufffd";
        start = ++i;
        continue;
      }
      // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in some script
      // parsers, so the service's encoder escapes them.
      if (n == 3 && c == 0xE2 && static_cast<uint8_t>(s[i + 1]) == 0x80 &&
          (static_cast<uint8_t>(s[i + 2]) & 0xFE) == 0xA8) {
        out.append(s.substr(start, i - start));
        out += "\\u202";
        out += kHex[static_cast<uint8_t>(s[i + 2]) & 0x0F];
        start = i += n;
        continue;
      }
      i += n;
      continue;
    }
    out.append(s.substr(start, i - start));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        appendControlEscape(out, c);
        break;
    }
    start = ++i;
  }
  out.append(s.substr(start));
}

void appendJsonStringStandard(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(start, i - start));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        appendControlEscape(out, c);
        break;
    }
    start = i + 1;
  }
  out.append(s.substr(start));
  out += '"';
}

}  // namespace kandro::frame
