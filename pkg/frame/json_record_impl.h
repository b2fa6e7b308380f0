// The service-form writer of the frame records and the frame texts of their
// reading, behind encodeJson and decodeJson. Only the files that define
// records include this header; each instantiates the two functions for its
// records with KANDRO_FRAME_JSON_RECORD, so users of the records never
// compile the JSON library.
//
// Writer<T> knows how to write one value type and whether it counts as
// empty for an omitEmpty key; reading is the record reader's
// (internal/json/record_reader.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/json/base64.h"
#include "internal/json/record_reader.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_writer.h"
#include "pkg/frame/poll_answers.h"

namespace kandro::json::rec {

template <>
struct Reader<frame::PollAnswers> {
  static constexpr bool kNeedsRaw = false;
  // A single integer n reads as [n]; anything else must be an integer array.
  static Outcome read(const Json& v, std::string_view raw, frame::PollAnswers& out,
                      const Rules& rules) {
    if (v.is_number_integer()) {
      int64_t n = 0;
      if (auto err = Reader<int64_t>::read(v, raw, n, rules)) return err;
      out.assign(1, n);
      return {};
    }
    std::vector<int64_t> list;
    if (auto err = Reader<std::vector<int64_t>>::read(v, raw, list, rules)) return err;
    out.assign(list.begin(), list.end());
    return {};
  }
};

}  // namespace kandro::json::rec

namespace kandro::frame::jsonrec {

using kandro::json::rec::FieldError;
using kandro::json::rec::Json;
using kandro::json::rec::Outcome;
using kandro::json::rec::under;

// A record is at most one frame payload.
kandro::json::Limits recordLimits();

// Parses untrusted text as the record decoder does; the error text on failure.
inline std::optional<Json> parseDocument(std::string_view text, std::string& error) {
  return kandro::json::rec::parseDocument(text, recordLimits(), error);
}
// Whether `text` is one JSON value that parseDocument accepts.
inline bool isValidJson(std::string_view text) {
  return kandro::json::rec::isValidJson(text, recordLimits());
}

template <typename T>
struct Writer;

template <>
struct Writer<std::string> {
  static bool isEmpty(const std::string& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const std::string& v) {
    w.string(v);
    return {};
  }
};

template <>
struct Writer<bool> {
  static bool isEmpty(bool v) { return !v; }
  static Outcome write(JsonWriter& w, bool v) {
    w.boolean(v);
    return {};
  }
};

template <typename T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)struct Writer<T> {
  static bool isEmpty(T v) { return v == 0; }
  static Outcome write(JsonWriter& w, T v) {
    if constexpr (std::numeric_limits<T>::is_signed) {
      w.signedInt(v);
    } else {
      w.unsignedInt(v);
    }
    return {};
  }
};

template <>
struct Writer<Bytes> {
  static bool isEmpty(const Bytes& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const Bytes& v) {
    w.bytes(v);
    return {};
  }
};

template <>
struct Writer<RawJson> {
  static bool isEmpty(const RawJson& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const RawJson& v) {
    if (v.empty()) {
      w.null();
      return {};
    }
    if (!isValidJson(v.text)) return FieldError{"", "not valid json"};
    w.raw(v.text);
    return {};
  }
};

template <typename T>
struct Writer<std::vector<T>> {
  static bool isEmpty(const std::vector<T>& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const std::vector<T>& v) {
    w.beginArray();
    for (size_t i = 0; i < v.size(); ++i) {
      if (auto err = Writer<T>::write(w, v[i])) return under(fmt::format("[{}]", i), err);
    }
    w.endArray();
    return {};
  }
};

template <typename T>
struct Writer<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static bool isEmpty(const Map& v) { return v.empty(); }
  // std::map iterates in byte order of the keys, the order the service's
  // encoder sorts map keys in.
  static Outcome write(JsonWriter& w, const Map& v) {
    w.beginObject();
    for (const auto& [k, x] : v) {
      w.key(k);
      if (auto err = Writer<T>::write(w, x)) return under(k, err);
    }
    w.endObject();
    return {};
  }
};

template <>
struct Writer<PollAnswers> {
  static bool isEmpty(const PollAnswers& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const PollAnswers& v) {
    w.beginArray();
    for (int64_t x : v) w.signedInt(x);
    w.endArray();
    return {};
  }
};

template <typename T>
struct Writer<std::optional<T>> {
  static bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
  static Outcome write(JsonWriter& w, const std::optional<T>& v) {
    if (!v) {
      w.null();
      return {};
    }
    return Writer<T>::write(w, *v);
  }
};

template <kandro::json::JsonRecord R>
struct Writer<R> {
  // A record value is never "empty": an optional record is absent instead.
  static bool isEmpty(const R&) { return false; }

  static Outcome write(JsonWriter& w, const R& r) {
    w.beginObject();
    if (auto err = writeMembers(w, r)) return err;
    w.endObject();
    return {};
  }

  static Outcome writeMembers(JsonWriter& w, const R& r) {
    Outcome err;
    // Stops at the first failing field.
    std::apply([&](const auto&... f) { (void)((err = writeField(w, r, f), !err) && ...); },
               kandro::json::fieldsOf<R>());
    return err;
  }

 private:
  template <typename Owner, typename T>
  static Outcome writeField(JsonWriter& w, const R& r,
                            const kandro::json::jsonfield::Field<Owner, T>& f) {
    const T& value = r.*(f.member);
    if (f.presence == kandro::json::jsonfield::Presence::OmitEmpty && Writer<T>::isEmpty(value))
      return {};
    w.key(f.key);
    return under(f.key, Writer<T>::write(w, value));
  }
  template <typename Base>
  static Outcome writeField(JsonWriter& w, const R& r,
                            const kandro::json::jsonfield::Embedded<Base>&) {
    return Writer<Base>::writeMembers(w, static_cast<const Base&>(r));
  }
};

}  // namespace kandro::frame::jsonrec

namespace kandro::frame {

template <typename T>
Result<std::string> encodeJson(const T& record) {
  JsonWriter w;
  if (auto err = jsonrec::Writer<T>::write(w, record)) {
    return errors::withCauses(
        fmt::format("frame: encode {}: {}: {}", T::kJsonName, err->path, err->cause),
        {ErrInvalidRawJson});
  }
  return w.take();
}

template <typename T>
Result<T> decodeJson(std::string_view text) {
  std::string parseError;
  std::optional<jsonrec::Json> doc = jsonrec::parseDocument(text, parseError);
  if (!doc) {
    return errors::withCauses(fmt::format("frame: decode {}: {}", T::kJsonName, parseError),
                              {ErrInvalidRecord});
  }
  T out{};
  if (auto err = kandro::json::rec::read(*doc, text, out)) {
    std::string where = err->path.empty() ? std::string() : err->path + ": ";
    return errors::withCauses(
        fmt::format("frame: decode {}: {}{}", T::kJsonName, where, err->cause), {ErrInvalidRecord});
  }
  return out;
}

}  // namespace kandro::frame

// Instantiates encodeJson and decodeJson for record T; use inside namespace
// kandro::frame in the record's .cpp file.
#define KANDRO_FRAME_JSON_RECORD(T)                            \
  template Result<std::string> encodeJson<T>(const T& record); \
  template Result<T> decodeJson<T>(std::string_view text)
