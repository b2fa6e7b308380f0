// A compact JSON writer whose output matches the service's own encoder byte
// for byte: keys in the order they are written, integers as plain numbers,
// and strings escaped the way that encoder escapes them (the service form of
// json_escape.h).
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

#include "pkg/frame/json_escape.h"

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

}  // namespace kandro::frame
