// The value types of stored attributes and their conversion to SQLite values.
//
// A `Date` is seconds since 1970 as a double, the same number the store keeps,
// so a date reads back exactly as it was written. `Value` is one SQLite cell.
// `ValueCodec<T>` converts an attribute type to and from a cell; a cell of the
// wrong type (a damaged file) reads as the type's empty value rather than
// failing the whole fetch.
//
// Thread safety: value types and stateless functions; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/store/uuid.h"

namespace kandro::store {

using Bytes = std::vector<std::uint8_t>;
using Seconds = std::chrono::duration<double>;
using Date = std::chrono::time_point<std::chrono::system_clock, Seconds>;

// The current time as a `Date`.
Date now();
// A `Date` the given number of seconds after 1970-01-01 00:00:00 UTC.
inline Date dateFromSeconds(double s) { return Date(Seconds(s)); }
inline double secondsSince1970(Date d) { return d.time_since_epoch().count(); }

using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

enum class SqlType { Integer, Real, Text, Blob };

template <typename T>
struct ValueCodec;

template <>
struct ValueCodec<std::string> {
  static constexpr SqlType kType = SqlType::Text;
  static Value encode(const std::string& v) { return v; }
  static std::string decode(const Value& v);
};

template <>
struct ValueCodec<std::int64_t> {
  static constexpr SqlType kType = SqlType::Integer;
  static Value encode(std::int64_t v) { return v; }
  static std::int64_t decode(const Value& v);
};

template <>
struct ValueCodec<bool> {
  static constexpr SqlType kType = SqlType::Integer;
  static Value encode(bool v) { return std::int64_t{v ? 1 : 0}; }
  static bool decode(const Value& v) { return ValueCodec<std::int64_t>::decode(v) != 0; }
};

template <>
struct ValueCodec<double> {
  static constexpr SqlType kType = SqlType::Real;
  static Value encode(double v) { return v; }
  static double decode(const Value& v);
};

template <>
struct ValueCodec<Date> {
  static constexpr SqlType kType = SqlType::Real;
  static Value encode(Date v) { return secondsSince1970(v); }
  static Date decode(const Value& v) { return dateFromSeconds(ValueCodec<double>::decode(v)); }
};

template <>
struct ValueCodec<Uuid> {
  static constexpr SqlType kType = SqlType::Text;
  static Value encode(const Uuid& v) { return v.toString(); }
  static Uuid decode(const Value& v);
};

template <>
struct ValueCodec<Bytes> {
  static constexpr SqlType kType = SqlType::Blob;
  static Value encode(const Bytes& v) { return v; }
  static Bytes decode(const Value& v);
};

// A list of strings is kept as a JSON array text.
template <>
struct ValueCodec<std::vector<std::string>> {
  static constexpr SqlType kType = SqlType::Text;
  static Value encode(const std::vector<std::string>& v);
  static std::vector<std::string> decode(const Value& v);
};

// An absent optional is NULL; NULL and false (or 0, or "") stay apart.
template <typename T>
struct ValueCodec<std::optional<T>> {
  static constexpr SqlType kType = ValueCodec<T>::kType;
  static Value encode(const std::optional<T>& v) {
    return v ? ValueCodec<T>::encode(*v) : Value(std::monostate{});
  }
  static std::optional<T> decode(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return ValueCodec<T>::decode(v);
  }
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

}  // namespace kandro::store
