// e2ee::Bytes: the byte string of every key, id, signature and sealed value in
// the library's records, with its unpadded base64url text form.
//
// The text form is RFC 4648 section 5 without padding; it is also the JSON
// form (a JSON string). Decoding skips CR and LF, refuses padding, characters
// outside the alphabet and lengths that unpadded encoding cannot produce, and
// leaves the value unchanged on error.
//
// Bytes may hold key material, so its storage is wiped when it is destroyed or
// overwritten. Equality is plain (not constant time): compare secrets with
// constantTimeEqual.
//
// Thread safety: a value type; a const instance may be read from any thread.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errors/result.h"

namespace kandro::e2ee {

// Unpadded base64url text of `bytes`.
std::string base64UrlEncode(std::span<const uint8_t> bytes);
// Decodes unpadded base64url, skipping CR and LF; "e2ee: malformed data" on any
// other character outside the alphabet, on '=' and on an impossible length.
Result<std::vector<uint8_t>> base64UrlDecode(std::string_view text);

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}  // NOLINT: implicit by design
  explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  Bytes(std::initializer_list<uint8_t> bytes) : bytes_(bytes) {}
  Bytes(const Bytes& o) = default;
  Bytes(Bytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  Bytes& operator=(const Bytes& o);
  Bytes& operator=(Bytes&& o) noexcept;
  ~Bytes();

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  auto begin() const { return bytes_.begin(); }
  auto end() const { return bytes_.end(); }
  std::span<const uint8_t> span() const { return bytes_; }
  operator std::span<const uint8_t>() const { return bytes_; }  // NOLINT: implicit by design
  const std::vector<uint8_t>& vec() const { return bytes_; }

  // The unpadded base64url text; never fails.
  std::string MarshalText() const { return base64UrlEncode(bytes_); }
  std::string String() const { return base64UrlEncode(bytes_); }
  // Replaces the value with the decoded text; on error the value is unchanged.
  Status UnmarshalText(std::string_view text);

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.bytes_ == b.bytes_; }
  // Byte-wise order, as unsigned bytes.
  friend std::strong_ordering operator<=>(const Bytes& a, const Bytes& b) {
    return a.bytes_ <=> b.bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// JSON: a string holding the text form. A string that does not decode (or a
// value that is not a string) throws nlohmann::json::other_error whose text is
// "e2ee: malformed data", so the whole record fails to decode; null reads as
// empty.
void to_json(nlohmann::ordered_json& j, const Bytes& b);
void to_json(nlohmann::json& j, const Bytes& b);
void from_json(const nlohmann::json& j, Bytes& b);

// Every record of the library is written through nlohmann::ordered_json, keys
// in the record's own order: that is what peers see (toJsonText). A record
// put into a plain nlohmann::json (local texts, tests) goes through this
// bridge and comes out with its keys sorted, as a plain json object keeps
// them.
template <typename Json, typename T>
requires std::same_as<Json, nlohmann::json> && requires(nlohmann::ordered_json& o, const T& v) {
  to_json(o, v);
}
void to_json(Json& j, const T& value) {
  nlohmann::ordered_json ordered;
  to_json(ordered, value);
  j = nlohmann::json(ordered);
}

}  // namespace kandro::e2ee
