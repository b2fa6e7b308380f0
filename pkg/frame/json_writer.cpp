#include "pkg/frame/json_writer.h"

#include <charconv>

#include "internal/json/base64.h"

namespace kandro::frame {

namespace {

template <typename T>
void appendNumber(std::string& out, T v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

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
  kandro::json::base64EncodeTo(b, out_);
  out_ += '"';
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_ += json;
}

}  // namespace kandro::frame
