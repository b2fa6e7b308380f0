#include "app/client/group_payloads.h"

#include <cmath>
#include <type_traits>

#include "app/client/callback_json.h"
#include "app/client/group_records.h"
#include "app/store/text_entity_json.h"
#include "internal/json/base64.h"

namespace kandro::app {

using nlohmann::json;

namespace {

// A group notice as it comes: the body is any JSON value, kept as its
// compact text.
struct NoticeDocument : GroupNotice {
  std::optional<json> bodyValue;
};

constexpr auto jsonFields(const NoticeDocument*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupNotice;
  return std::tuple{required("type", &R::type),
                    omitEmpty("room", &R::room),
                    omitEmpty("sender", &R::sender),
                    omitEmpty("message_id", &R::messageId),
                    omitEmpty("seq", &R::seq),
                    omitEmpty("ts", &R::ts),
                    omitEmpty("kind", &R::kind),
                    omitEmpty("replay", &R::replay),
                    omitEmpty("e2e", &R::e2e),
                    omitEmpty("entities", &R::entities),
                    omitEmpty("text", &R::text),
                    omitEmpty("user", &R::user),
                    omitEmpty("state", &R::state),
                    omitEmpty("result", &R::result),
                    omitEmpty("body", &NoticeDocument::bodyValue)};
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

// The JSON of one value: plain values as they are, bytes as base64, lists
// and maps element by element, and records by the keys of their field
// table, present optional members only.
template <typename T>
json toJson(const T& value) {
  if constexpr (kandro::json::JsonRecord<T>) {
    json out = json::object();
    std::apply(
        [&](const auto&... field) {
          auto put = [&](const auto& f) {
            const auto& member = value.*(f.member);
            if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
              if (member) out[std::string(f.key)] = toJson(*member);
            } else {
              out[std::string(f.key)] = toJson(member);
            }
          };
          (put(field), ...);
        },
        kandro::json::fieldsOf<T>());
    return out;
  } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
    return kandro::json::base64Encode(value);
  } else if constexpr (IsList<T>::value) {
    json out = json::array();
    for (const auto& item : value) out.push_back(toJson(item));
    return out;
  } else if constexpr (IsMap<T>::value) {
    json out = json::object();
    for (const auto& [key, item] : value) out[key] = toJson(item);
    return out;
  } else {
    return json(value);
  }
}

std::string compact(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every number as a double, as the body of a notice is kept. One call per
// level: the value comes from a document read within the callback limits, so
// their depth bounds the recursion (as it does the copy and the writing out).
json throughDoubles(const json& v) {
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = throughDoubles(it.value());
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const json& item : v) out.push_back(throughDoubles(item));
    return out;
  }
  if (!v.is_number()) return v;
  const double d = v.get<double>();
  // A whole double is written without a fraction; those beyond 64 bits keep
  // the exponent form.
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
    return json(static_cast<int64_t>(d));
  }
  return json(d);
}

}  // namespace

std::string jsonFragmentText(const json& value) {
  const std::string plain = compact(throughDoubles(value));
  // "/" never appears outside a text in JSON, so every one is a text's.
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

Result<GroupNotice> decodeGroupNotice(std::string_view text) {
  auto read = readCallbackDocument<NoticeDocument>(text);
  if (!read.ok()) return read.error();
  GroupNotice n = std::move(static_cast<GroupNotice&>(*read));
  if (read->bodyValue) n.body = jsonFragmentText(*read->bodyValue);
  return n;
}

Result<GroupOpPayload> decodeGroupOpPayload(std::string_view text) {
  return readCallbackDocument<GroupOpPayload>(text);
}

Result<GroupEventBody> decodeGroupEventBody(std::string_view text) {
  return readCallbackDocument<GroupEventBody>(text);
}

Result<GroupCursor> decodeGroupCursor(std::string_view text) {
  return readCallbackDocument<GroupCursor>(text);
}

std::optional<GroupCardView> decodeGroupCardView(std::string_view text) {
  const std::optional<json> j = parseCallbackObject(text);
  if (!j) return std::nullopt;
  // Lenient: each member is read on its own and a failure leaves the default.
  auto member = [&]<typename T>(const char* key, std::optional<T>& out) {
    auto it = j->find(key);
    if (it == j->end() || kandro::json::rec::readValue(*it, out, kCallbackJsonRules)) out.reset();
  };
  std::optional<std::string> name, desc;
  std::optional<int64_t> rev;
  GroupCardView card;
  member("name", name);
  member("desc", desc);
  member("color", card.color);
  member("emoji", card.emoji);
  member("avatar_rev", rev);
  card.name = name.value_or("");
  card.desc = desc.value_or("");
  card.avatarRev = rev.value_or(0);
  return card;
}

std::string encodeGroupOpPayload(const GroupOpPayload& p) { return compact(toJson(p)); }

std::string encodeGroupEventBody(const GroupEventBody& b) { return compact(toJson(b)); }

std::string encodeGroupCursor(const GroupCursor& cursor) { return compact(toJson(cursor)); }

}  // namespace kandro::app
