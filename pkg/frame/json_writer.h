// A compact JSON writer whose output matches the service's own encoder byte
// for byte: keys in the order they are written, integers as plain numbers,
// and strings escaped the way that encoder escapes them ("<", ">" and "&" as
// \u003c-style sequences, U+2028 and U+2029 escaped, each invalid UTF-8 byte
// written as \ufffd, control characters other than \n, \r and \t as \u00XX).
//
// The writer inserts commas itself; callers only say where objects and arrays
// begin and end. It does not check that the calls form a valid document.
//
// Thread safety: one instance is not synchronised; distinct instances are
// independent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::frame {

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // An object key; the value written next belongs to it.
  void key(std::string_view k);

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  void signedInt(int64_t v);
  void unsignedInt(uint64_t v);
  // A byte string as standard base64 text.
  void bytes(std::span<const uint8_t> b);
  // A JSON value written as it is; the caller has checked that it is valid.
  void raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();

  std::string out_;
  // Per open container: whether a value was already written in it.
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

// Appends `s` to `out` as a quoted JSON string with the escaping above.
void appendJsonString(std::string& out, std::string_view s);
// Appends `s` with the escaping above but without the quotes: for text that
// goes between quotes that the caller writes.
void appendJsonEscaped(std::string& out, std::string_view s);

}  // namespace kandro::frame
