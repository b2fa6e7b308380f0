// The generic writer and reader behind encodeJson and decodeJson. Only the
// files that define records include this header; each instantiates the two
// functions for its records with KANDRO_FRAME_JSON_RECORD, so users of the
// records never compile the JSON library.
//
// Codec<T> knows one value type: how to write it, whether it counts as empty
// for an omitEmpty key, and how to read it from a parsed value. Readers also
// get the exact input text of the value (`raw`) so that RawJson fields can
// keep their bytes; it is filled only where some nested type needs it.
#pragma once

#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pkg/frame/base64.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_scan.h"
#include "pkg/frame/json_writer.h"
#include "pkg/frame/poll_answers.h"

namespace kandro::frame::jsonrec {

using Json = nlohmann::json;

// Where a value failed (key path, "" for the value itself) and why.
struct FieldError {
  std::string path;
  std::string cause;
};
using Outcome = std::optional<FieldError>;

// Puts `head` (a key or "[i]") in front of the path of a nested failure.
inline Outcome under(std::string_view head, Outcome err) {
  if (!err) return err;
  if (err->path.empty()) {
    err->path = std::string(head);
  } else if (err->path.front() == '[') {
    err->path = std::string(head) + err->path;
  } else {
    err->path = std::string(head) + "." + err->path;
  }
  return err;
}

inline std::string_view typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    default:
      return "null";
  }
}

inline Outcome wrongType(std::string_view want, const Json& v) {
  return FieldError{"", fmt::format("want {}, got {}", want, typeName(v))};
}

// Parses untrusted text through the bounded reader, refusing a leading byte
// order mark as the service's decoder does; the error text on failure.
std::optional<Json> parseDocument(std::string_view text, std::string& error);
// Whether `text` is one JSON value that parseDocument accepts.
bool isValidJson(std::string_view text);

template <typename T>
concept JsonRecord = requires {
  T::jsonFields();
  T::kJsonName;
};

template <typename T>
struct Codec;

template <>
struct Codec<std::string> {
  static constexpr bool kNeedsRaw = false;
  static bool isEmpty(const std::string& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const std::string& v) {
    w.string(v);
    return {};
  }
  static Outcome read(const Json& v, std::string_view, std::string& out) {
    if (v.is_null()) return out.clear(), Outcome{};
    if (!v.is_string()) return wrongType("a string", v);
    out = v.get_ref<const std::string&>();
    return {};
  }
};

template <>
struct Codec<bool> {
  static constexpr bool kNeedsRaw = false;
  static bool isEmpty(bool v) { return !v; }
  static Outcome write(JsonWriter& w, bool v) {
    w.boolean(v);
    return {};
  }
  static Outcome read(const Json& v, std::string_view, bool& out) {
    if (v.is_null()) return out = false, Outcome{};
    if (!v.is_boolean()) return wrongType("a boolean", v);
    out = v.get<bool>();
    return {};
  }
};

template <typename T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)struct Codec<T> {
  static constexpr bool kNeedsRaw = false;
  using Limits = std::numeric_limits<T>;

  static std::string want() {
    return fmt::format("{} {}-bit integer", Limits::is_signed ? "a signed" : "an unsigned",
                       sizeof(T) * 8);
  }
  static bool isEmpty(T v) { return v == 0; }
  static Outcome write(JsonWriter& w, T v) {
    if constexpr (Limits::is_signed) {
      w.signedInt(v);
    } else {
      w.unsignedInt(v);
    }
    return {};
  }
  static Outcome read(const Json& v, std::string_view, T& out) {
    if (v.is_null()) return out = 0, Outcome{};
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(Limits::max())) {
        return FieldError{"", fmt::format("{} out of range for {}", u, want())};
      }
      out = static_cast<T>(u);
      return {};
    }
    if (v.is_number_integer()) {
      auto s = v.get<int64_t>();
      if (!Limits::is_signed || s < static_cast<int64_t>(Limits::min())) {
        return FieldError{"", fmt::format("{} out of range for {}", s, want())};
      }
      out = static_cast<T>(s);
      return {};
    }
    return wrongType(want(), v);
  }
};

template <>
struct Codec<Bytes> {
  static constexpr bool kNeedsRaw = false;
  static bool isEmpty(const Bytes& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const Bytes& v) {
    w.bytes(v);
    return {};
  }
  static Outcome read(const Json& v, std::string_view, Bytes& out) {
    if (v.is_null()) return out.clear(), Outcome{};
    if (!v.is_string()) return wrongType("a base64 string", v);
    auto decoded = base64Decode(v.get_ref<const std::string&>());
    if (!decoded) return FieldError{"", "illegal base64 data"};
    out = std::move(*decoded);
    return {};
  }
};

template <>
struct Codec<RawJson> {
  static constexpr bool kNeedsRaw = true;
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
  static Outcome read(const Json& v, std::string_view raw, RawJson& out) {
    out.text = raw.empty() ? v.dump() : std::string(raw);
    return {};
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static constexpr bool kNeedsRaw = Codec<T>::kNeedsRaw;
  static bool isEmpty(const std::vector<T>& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const std::vector<T>& v) {
    w.beginArray();
    for (size_t i = 0; i < v.size(); ++i) {
      if (auto err = Codec<T>::write(w, v[i])) return under(fmt::format("[{}]", i), err);
    }
    w.endArray();
    return {};
  }
  static Outcome read(const Json& v, std::string_view raw, std::vector<T>& out) {
    out.clear();
    if (v.is_null()) return {};
    if (!v.is_array()) return wrongType("an array", v);
    std::vector<std::string_view> spans;
    if constexpr (kNeedsRaw) spans = jsonArrayElements(raw);
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      std::string_view elemRaw = i < spans.size() ? spans[i] : std::string_view();
      if (auto err = Codec<T>::read(v[i], elemRaw, out[i])) {
        out.clear();
        return under(fmt::format("[{}]", i), err);
      }
    }
    return {};
  }
};

template <typename T>
struct Codec<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static constexpr bool kNeedsRaw = Codec<T>::kNeedsRaw;
  static bool isEmpty(const Map& v) { return v.empty(); }
  // std::map iterates in byte order of the keys, the order the service's
  // encoder sorts map keys in.
  static Outcome write(JsonWriter& w, const Map& v) {
    w.beginObject();
    for (const auto& [k, x] : v) {
      w.key(k);
      if (auto err = Codec<T>::write(w, x)) return under(k, err);
    }
    w.endObject();
    return {};
  }
  static Outcome read(const Json& v, std::string_view raw, Map& out) {
    out.clear();
    if (v.is_null()) return {};
    if (!v.is_object()) return wrongType("an object", v);
    std::vector<std::pair<std::string, std::string_view>> spans;
    if constexpr (kNeedsRaw) spans = jsonObjectMembers(raw);
    for (const auto& [k, x] : v.items()) {
      std::string_view memberRaw;
      for (const auto& [sk, sv] : spans) {
        if (sk == k) memberRaw = sv;
      }
      if (auto err = Codec<T>::read(x, memberRaw, out[k])) {
        out.clear();
        return under(k, err);
      }
    }
    return {};
  }
};

template <>
struct Codec<PollAnswers> {
  static constexpr bool kNeedsRaw = false;
  static bool isEmpty(const PollAnswers& v) { return v.empty(); }
  static Outcome write(JsonWriter& w, const PollAnswers& v) {
    w.beginArray();
    for (int64_t x : v) w.signedInt(x);
    w.endArray();
    return {};
  }
  // A single integer n reads as [n]; anything else must be an integer array.
  static Outcome read(const Json& v, std::string_view raw, PollAnswers& out) {
    if (v.is_number_integer()) {
      int64_t n = 0;
      if (auto err = Codec<int64_t>::read(v, raw, n)) return err;
      out.assign(1, n);
      return {};
    }
    std::vector<int64_t> list;
    if (auto err = Codec<std::vector<int64_t>>::read(v, raw, list)) return err;
    out.assign(list.begin(), list.end());
    return {};
  }
};

template <typename T>
struct Codec<std::optional<T>> {
  static constexpr bool kNeedsRaw = Codec<T>::kNeedsRaw;
  static bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
  static Outcome write(JsonWriter& w, const std::optional<T>& v) {
    if (!v) {
      w.null();
      return {};
    }
    return Codec<T>::write(w, *v);
  }
  static Outcome read(const Json& v, std::string_view raw, std::optional<T>& out) {
    out.reset();
    if (v.is_null()) return {};
    T value{};
    if (auto err = Codec<T>::read(v, raw, value)) return err;
    out = std::move(value);
    return {};
  }
};

// Member spans of one object, looked up by key (the last of repeated keys
// wins, as in the parsed document).
class MemberSpans {
 public:
  MemberSpans() = default;
  explicit MemberSpans(std::string_view objectText) : members_(jsonObjectMembers(objectText)) {}
  std::string_view find(std::string_view key) const {
    std::string_view found;
    for (const auto& [k, v] : members_) {
      if (k == key) found = v;
    }
    return found;
  }

 private:
  std::vector<std::pair<std::string, std::string_view>> members_;
};

template <typename Owner, typename T>
constexpr bool fieldNeedsRaw(const jsonfield::Field<Owner, T>&) {
  return Codec<T>::kNeedsRaw;
}
template <typename Base>
constexpr bool fieldNeedsRaw(const jsonfield::Embedded<Base>&) {
  return Codec<Base>::kNeedsRaw;
}
// Whether some field of R, at any depth, is RawJson.
template <typename R>
constexpr bool recordNeedsRaw() {
  return std::apply([](const auto&... f) { return (fieldNeedsRaw(f) || ... || false); },
                    R::jsonFields());
}

template <JsonRecord R>
struct Codec<R> {
  static constexpr bool kNeedsRaw = recordNeedsRaw<R>();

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
               R::jsonFields());
    return err;
  }

  static Outcome read(const Json& v, std::string_view raw, R& out) {
    out = R{};
    if (v.is_null()) return {};
    if (!v.is_object()) return wrongType("an object", v);
    MemberSpans spans;
    if constexpr (kNeedsRaw) spans = MemberSpans(raw);
    return readMembers(v, spans, out);
  }

  static Outcome readMembers(const Json& obj, const MemberSpans& spans, R& out) {
    Outcome err;
    std::apply(
        [&](const auto&... f) { (void)((err = readField(obj, spans, out, f), !err) && ...); },
        R::jsonFields());
    return err;
  }

 private:
  template <typename Owner, typename T>
  static Outcome writeField(JsonWriter& w, const R& r, const jsonfield::Field<Owner, T>& f) {
    const T& value = r.*(f.member);
    if (f.presence == jsonfield::Presence::OmitEmpty && Codec<T>::isEmpty(value)) return {};
    w.key(f.key);
    return under(f.key, Codec<T>::write(w, value));
  }
  template <typename Base>
  static Outcome writeField(JsonWriter& w, const R& r, const jsonfield::Embedded<Base>&) {
    return Codec<Base>::writeMembers(w, static_cast<const Base&>(r));
  }

  template <typename Owner, typename T>
  static Outcome readField(const Json& obj, const MemberSpans& spans, R& out,
                           const jsonfield::Field<Owner, T>& f) {
    auto it = obj.find(f.key);
    if (it == obj.end()) return {};
    std::string_view raw;
    if constexpr (Codec<T>::kNeedsRaw) raw = spans.find(f.key);
    return under(f.key, Codec<T>::read(*it, raw, out.*(f.member)));
  }
  template <typename Base>
  static Outcome readField(const Json& obj, const MemberSpans& spans, R& out,
                           const jsonfield::Embedded<Base>&) {
    return Codec<Base>::readMembers(obj, spans, static_cast<Base&>(out));
  }
};

}  // namespace kandro::frame::jsonrec

namespace kandro::frame {

template <typename T>
Result<std::string> encodeJson(const T& record) {
  JsonWriter w;
  if (auto err = jsonrec::Codec<T>::write(w, record)) {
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
  if (auto err = jsonrec::Codec<T>::read(*doc, text, out)) {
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
