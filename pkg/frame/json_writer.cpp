#include "pkg/frame/json_writer.h"

#include <charconv>

#include "pkg/frame/base64.h"
#include "pkg/frame/utf8.h"

namespace kandro::frame {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool needsEscape(uint8_t c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
}

template <typename T>
void appendNumber(std::string& out, T v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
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
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
        break;
    }
    start = ++i;
  }
  out.append(s.substr(start));
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasValue_.empty()) {
    if (hasValue_.back()) out_ += ',';
    hasValue_.back() = true;
  }
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  hasValue_.push_back(false);
}

void JsonWriter::endObject() {
  out_ += '}';
  hasValue_.pop_back();
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  hasValue_.push_back(false);
}

void JsonWriter::endArray() {
  out_ += ']';
  hasValue_.pop_back();
}

void JsonWriter::key(std::string_view k) {
  beforeValue();
  appendJsonString(out_, k);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
}

void JsonWriter::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::signedInt(int64_t v) {
  beforeValue();
  appendNumber(out_, v);
}

void JsonWriter::unsignedInt(uint64_t v) {
  beforeValue();
  appendNumber(out_, v);
}

void JsonWriter::bytes(std::span<const uint8_t> b) {
  beforeValue();
  out_ += '"';
  base64EncodeTo(b, out_);
  out_ += '"';
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_ += json;
}

}  // namespace kandro::frame
