// The JSON records: plain structs that list their JSON form once, as a table
// of field descriptors returned by a static `jsonFields()`, next to a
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
// One generic reader (record_reader.h) walks these tables for every reader
// of outside JSON; the frame records also have a writer (pkg/frame) that
// puts keys in table order and leaves an `omitEmpty` key out when its value
// is empty, zero, false, an absent optional or an empty list or map.
//
// The reader ignores unknown keys, leaves missing keys (and keys whose value
// is null) at their zero value and refuses wrong types and out-of-range
// numbers with an error that names the field. A `required` key must be there
// and not null. A record may declare `static constexpr jsonfield::ReadRules
// kJsonRules` to read by other rules, for its own fields and everything
// nested in them (a nested record with rules of its own uses those):
// `wholeNumbers` lets an integer be written with a fraction or exponent when
// it is whole and fits its type (2.0 reads as 2, 2.5 is refused), and
// `nullElements = false` refuses a null element of a list or value of a map
// instead of reading it as the zero value, `strictBase64` refuses a `Bytes`
// text that holds a line break (the default skips them), and `nullRecords =
// false` refuses a record written as null wherever it stands (an optional one
// still reads as absent). A `present` key must be there but may be null.
//
// Value types: std::string, bool, the fixed-width integers, `Bytes` (base64
// text), `RawJson` (carried through unchanged), nlohmann::json (the parsed
// value as it is, for the reader alone), std::vector, std::map with
// string keys, std::optional (absent versus present-but-empty) and nested
// records. `embedded<Base>()` reads and writes a base record's fields at the
// same level.
//
// Thread safety: descriptors are constants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kandro::json {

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

namespace jsonfield {

enum class Presence : uint8_t { Always, OmitEmpty, Required, Present };

struct ReadRules {
  bool wholeNumbers = false;
  bool nullElements = true;
  bool strictBase64 = false;
  bool nullRecords = true;
};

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

// A record lists its fields itself (a static `jsonFields()`), or, for a type
// whose header should not carry its JSON form, through a function found
// beside the type: `constexpr auto jsonFields(const T*)` (and, when it reads
// by other rules, `constexpr jsonfield::ReadRules jsonRules(const T*)`),
// declared in the one file that reads it.
template <typename T>
concept OwnJsonFields = requires {
  T::jsonFields();
};
template <typename T>
concept OuterJsonFields = requires(const T* p) {
  jsonFields(p);
};
template <typename T>
concept JsonRecord = OwnJsonFields<T> || OuterJsonFields<T>;

template <JsonRecord T>
constexpr auto fieldsOf() {
  if constexpr (OwnJsonFields<T>) {
    return T::jsonFields();
  } else {
    return jsonFields(static_cast<const T*>(nullptr));
  }
}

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

// A key that must be there and not null when read; written whatever its
// value.
template <typename Owner, typename T>
constexpr jsonfield::Field<Owner, T> required(std::string_view key, T Owner::*member) {
  return {key, member, jsonfield::Presence::Required};
}

// A key that must be there when read, though its value may be null (read as
// the zero value); written whatever its value.
template <typename Owner, typename T>
constexpr jsonfield::Field<Owner, T> present(std::string_view key, T Owner::*member) {
  return {key, member, jsonfield::Presence::Present};
}

// The fields of the base record `Base`, at the same level as the record's own.
template <typename Base>
constexpr jsonfield::Embedded<Base> embedded() {
  return {};
}

}  // namespace kandro::json
