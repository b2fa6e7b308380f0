// A 128-bit universally unique identifier, the identity of every stored row.
//
// New identifiers are random (version 4) from OpenSSL's random source. The text
// form is the canonical lower-case 8-4-4-4-12 hex form; the store keeps that
// text, so two equal identifiers always compare equal in a query.
//
// Thread safety: a value type; distinct and shared instances may be used from
// any thread.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kandro::store {

class Uuid {
 public:
  // The nil identifier (all zero bits).
  Uuid() = default;
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A new random version-4 identifier.
  static Uuid random();
  // Parses the 36-character text form (either case); no value for anything else.
  static std::optional<Uuid> parse(std::string_view text);

  std::string toString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  bool isNil() const;

  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace kandro::store

template <>
struct std::hash<kandro::store::Uuid> {
  std::size_t operator()(const kandro::store::Uuid& u) const noexcept {
    std::size_t h = 0;
    for (std::uint8_t b : u.bytes()) h = h * 131 + b;
    return h;
  }
};
