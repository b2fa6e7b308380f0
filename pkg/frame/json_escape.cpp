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

// One ASCII byte that cannot stand as it is: the short escapes both forms
// share, \b and \f only in the standard form, \u00XX for the rest.
void appendByteEscape(std::string& out, uint8_t c, bool standard) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\b':
      if (standard) {
        out += "\\b";
        return;
      }
      break;
    case '\f':
      if (standard) {
        out += "\\f";
        return;
      }
      break;
    default:
      break;
  }
  appendControlEscape(out, c);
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
    appendByteEscape(out, c, false);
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
    appendByteEscape(out, c, true);
    start = i + 1;
  }
  out.append(s.substr(start));
  out += '"';
}

}  // namespace kandro::frame
