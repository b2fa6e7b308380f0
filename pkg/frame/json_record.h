// The shared machinery of the JSON payload records.
//
// Each record is a plain struct that lists its JSON form once, as a table of
// field descriptors returned by a static `jsonFields()`, next to a
// `kJsonName` used in error texts:
//
//   struct FileCancel {
//     std::string FileID;
//     std::string Reason;
//     static constexpr std::string_view kJsonName = "FileCancel";
//     static constexpr auto jsonFields() {
//       return std::tuple{always("file_id", &FileCancel::FileID),
//                         omitEmpty("reason", &FileCancel::Reason)};
//     }
//   };
//
// One generic writer and one generic reader (json_record_impl.h) walk these
// tables. The writer puts keys in table order and leaves an `omitEmpty` key
// out when its value is empty, zero, false, an absent optional or an empty
// list or map; map keys come out sorted. The reader ignores unknown keys,
// leaves missing keys (and keys whose value is null) at their zero value and
// refuses wrong types and out-of-range numbers with an error that names the
// record and the field.
//
// Value types: std::string, bool, the fixed-width integers, `Bytes` (base64
// text), `RawJson` (carried through unchanged), std::vector, std::map with
// string keys, std::optional (absent versus present-but-empty) and nested
// records. `embedded<Base>()` writes a base record's fields at the same level.
//
// Thread safety: descriptors are constants; encodeJson and decodeJson keep no
// state and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errors/error.h"
#include "internal/errors/result.h"

namespace kandro::frame {

// A byte field, written as standard base64 text.
using Bytes = std::vector<uint8_t>;

// A JSON value passed through untouched: decoding keeps the exact bytes of the
// value as they arrived, encoding writes them back as they are (after checking
// that they are valid JSON). Empty means absent.
struct RawJson {
  std::string text{};

  bool empty() const { return text.empty(); }
  bool operator==(const RawJson&) const = default;
};

// Wraps every decoding failure of a record; compare with errors::is.
KANDRO_SENTINEL inline const Error ErrInvalidRecord =
    errors::sentinel("frame: invalid json record");
// Wraps an encoding failure: a RawJson field that is not valid JSON.
KANDRO_SENTINEL inline const Error ErrInvalidRawJson = errors::sentinel("frame: invalid raw json");

namespace jsonfield {

enum class Presence : uint8_t { Always, OmitEmpty };

template <typename Owner, typename T>
struct Field {
  using OwnerType = Owner;
  using ValueType = T;
  std::string_view key;
  T Owner::*member;
  Presence presence;
};

template <typename Base>
struct Embedded {
  using BaseType = Base;
};

}  // namespace jsonfield

// A key written whatever its value.
template <typename Owner, typename T>
constexpr jsonfield::Field<Owner, T> always(std::string_view key, T Owner::*member) {
  return {key, member, jsonfield::Presence::Always};
}

// A key left out when its value is empty, zero, false or absent.
template <typename Owner, typename T>
constexpr jsonfield::Field<Owner, T> omitEmpty(std::string_view key, T Owner::*member) {
  return {key, member, jsonfield::Presence::OmitEmpty};
}

// The fields of the base record `Base`, at the same level as the record's own.
template <typename Base>
constexpr jsonfield::Embedded<Base> embedded() {
  return {};
}

// The record as compact JSON. Fails only for a RawJson field holding invalid
// JSON (wrapping ErrInvalidRawJson).
template <typename T>
Result<std::string> encodeJson(const T& record);

// The record read from JSON text (a top-level null gives the zero record).
// Errors wrap ErrInvalidRecord: "frame: decode <record>: <field path>: <cause>".
template <typename T>
Result<T> decodeJson(std::string_view text);

}  // namespace kandro::frame
