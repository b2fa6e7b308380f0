// The one reader of JSON records (json_record.h): Reader<T> knows how to
// read one value type from a parsed value, by the rules in force. Readers
// also get the exact input text of the value (`raw`) so that RawJson fields
// can keep their bytes; it is filled only where some nested type needs it.
// Only the files that read records include this header.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cmath>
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

#include "internal/json/base64.h"
#include "internal/json/json_reader.h"
#include "internal/json/json_record.h"
#include "internal/json/json_scan.h"

namespace kandro::json::rec {

using Json = nlohmann::json;
using Rules = jsonfield::ReadRules;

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
// order mark as the service's decoder does (the JSON library skips it, and
// a raw value that kept one would corrupt the document around it); the error
// text on failure.
std::optional<Json> parseDocument(std::string_view text, const Limits& limits, std::string& error);
// Whether `text` is one JSON value that parseDocument accepts.
bool isValidJson(std::string_view text, const Limits& limits);

template <typename T>
struct Reader;

template <>
struct Reader<std::string> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, std::string& out, const Rules&) {
    if (v.is_null()) return out.clear(), Outcome{};
    if (!v.is_string()) return wrongType("a string", v);
    out = v.get_ref<const std::string&>();
    return {};
  }
};

template <>
struct Reader<bool> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, bool& out, const Rules&) {
    if (v.is_null()) return out = false, Outcome{};
    if (!v.is_boolean()) return wrongType("a boolean", v);
    out = v.get<bool>();
    return {};
  }
};

template <typename T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)struct Reader<T> {
  static constexpr bool kNeedsRaw = false;
  using Limits = std::numeric_limits<T>;

  static std::string want() {
    return fmt::format("{} {}-bit integer", Limits::is_signed ? "a signed" : "an unsigned",
                       sizeof(T) * 8);
  }
  static Outcome read(const Json& v, std::string_view, T& out, const Rules& rules) {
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
    if (rules.wholeNumbers && v.is_number_float()) {
      // Compared as long double, which holds every 64-bit integer exactly.
      const long double d = v.get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && d >= static_cast<long double>(Limits::min()) &&
          d <= static_cast<long double>(Limits::max())) {
        out = static_cast<T>(d);
        return {};
      }
    }
    return wrongType(want(), v);
  }
};

template <>
struct Reader<Bytes> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, Bytes& out, const Rules& rules) {
    if (v.is_null()) return out.clear(), Outcome{};
    if (!v.is_string()) return wrongType("a base64 string", v);
    const std::string& text = v.get_ref<const std::string&>();
    if (rules.strictBase64 && text.find_first_of("\r\n") != std::string::npos) {
      return FieldError{"", "illegal base64 data"};
    }
    auto decoded = base64Decode(text);
    if (!decoded) return FieldError{"", "illegal base64 data"};
    out = std::move(*decoded);
    return {};
  }
};

template <>
struct Reader<RawJson> {
  static constexpr bool kNeedsRaw = true;
  static Outcome read(const Json& v, std::string_view raw, RawJson& out, const Rules&) {
    out.text = raw.empty() ? v.dump() : std::string(raw);
    return {};
  }
};

// The parsed value kept as it is, null included, for a reader that walks it
// itself.
template <>
struct Reader<Json> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, Json& out, const Rules&) {
    out = v;
    return {};
  }
};

template <typename T>
struct Reader<std::vector<T>> {
  static constexpr bool kNeedsRaw = Reader<T>::kNeedsRaw;
  static Outcome read(const Json& v, std::string_view raw, std::vector<T>& out,
                      const Rules& rules) {
    out.clear();
    if (v.is_null()) return {};
    if (!v.is_array()) return wrongType("an array", v);
    std::vector<std::string_view> spans;
    if constexpr (kNeedsRaw) spans = jsonArrayElements(raw);
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      std::string_view elemRaw = i < spans.size() ? spans[i] : std::string_view();
      Outcome err = !rules.nullElements && v[i].is_null()
                        ? wrongType("a value", v[i])
                        : Reader<T>::read(v[i], elemRaw, out[i], rules);
      if (err) {
        out.clear();
        return under(fmt::format("[{}]", i), err);
      }
    }
    return {};
  }
};

template <typename T>
struct Reader<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static constexpr bool kNeedsRaw = Reader<T>::kNeedsRaw;
  static Outcome read(const Json& v, std::string_view raw, Map& out, const Rules& rules) {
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
      Outcome err = !rules.nullElements && x.is_null()
                        ? wrongType("a value", x)
                        : Reader<T>::read(x, memberRaw, out[k], rules);
      if (err) {
        out.clear();
        return under(k, err);
      }
    }
    return {};
  }
};

template <typename T>
struct Reader<std::optional<T>> {
  static constexpr bool kNeedsRaw = Reader<T>::kNeedsRaw;
  static Outcome read(const Json& v, std::string_view raw, std::optional<T>& out,
                      const Rules& rules) {
    out.reset();
    if (v.is_null()) return {};
    T value{};
    if (auto err = Reader<T>::read(v, raw, value, rules)) return err;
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
  return Reader<T>::kNeedsRaw;
}
template <typename Base>
constexpr bool fieldNeedsRaw(const jsonfield::Embedded<Base>&) {
  return Reader<Base>::kNeedsRaw;
}
// Whether some field of R, at any depth, is RawJson.
template <typename R>
constexpr bool recordNeedsRaw() {
  return std::apply([](const auto&... f) { return (fieldNeedsRaw(f) || ... || false); },
                    fieldsOf<R>());
}

// The rules a record reads its fields by: its own when it declares them,
// else those of what holds it.
template <typename R>
constexpr Rules rulesOf(const Rules& outer) {
  if constexpr (requires { R::kJsonRules; }) {
    return R::kJsonRules;
  } else if constexpr (requires(const R* p) { jsonRules(p); }) {
    return jsonRules(static_cast<const R*>(nullptr));
  } else {
    return outer;
  }
}

template <JsonRecord R>
struct Reader<R> {
  static constexpr bool kNeedsRaw = recordNeedsRaw<R>();

  static Outcome read(const Json& v, std::string_view raw, R& out, const Rules& rules) {
    out = R{};
    if (v.is_null() && rulesOf<R>(rules).nullRecords) return {};
    if (!v.is_object()) return wrongType("an object", v);
    MemberSpans spans;
    if constexpr (kNeedsRaw) spans = MemberSpans(raw);
    return readMembers(v, spans, out, rulesOf<R>(rules));
  }

  static Outcome readMembers(const Json& obj, const MemberSpans& spans, R& out,
                             const Rules& rules) {
    Outcome err;
    std::apply(
        [&](const auto&... f) {
          (void)((err = readField(obj, spans, out, f, rules), !err) && ...);
        },
        fieldsOf<R>());
    return err;
  }

 private:
  template <typename Owner, typename T>
  static Outcome readField(const Json& obj, const MemberSpans& spans, R& out,
                           const jsonfield::Field<Owner, T>& f, const Rules& rules) {
    auto it = obj.find(f.key);
    if (f.presence == jsonfield::Presence::Required && (it == obj.end() || it->is_null())) {
      return under(f.key, FieldError{"", "required"});
    }
    if (it == obj.end()) {
      if (f.presence == jsonfield::Presence::Present)
        return under(f.key, FieldError{"", "required"});
      return {};
    }
    std::string_view raw;
    if constexpr (Reader<T>::kNeedsRaw) raw = spans.find(f.key);
    return under(f.key, Reader<T>::read(*it, raw, out.*(f.member), rules));
  }
  template <typename Base>
  static Outcome readField(const Json& obj, const MemberSpans& spans, R& out,
                           const jsonfield::Embedded<Base>&, const Rules& rules) {
    return Reader<Base>::readMembers(obj, spans, static_cast<Base&>(out), rulesOf<Base>(rules));
  }
};

// `out` read from the text `text` of the parsed document `doc`; `text` may
// be empty when no RawJson field needs it.
template <typename T>
Outcome read(const Json& doc, std::string_view text, T& out) {
  return Reader<T>::read(doc, text, out, Rules{});
}

// `out` read from a document already parsed (by a reader with limits of its
// own); for value types without RawJson fields, whose reading needs no text.
// `rules` are those of the document's top (a list of records, say); a
// record in it reads by its own.
template <typename T>
Outcome readValue(const Json& doc, T& out, const Rules& rules = {}) {
  static_assert(!Reader<T>::kNeedsRaw, "RawJson fields need the document's text");
  return Reader<T>::read(doc, {}, out, rules);
}

}  // namespace kandro::json::rec
