#include "app/people/profiles/profile_wire.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/people/profiles/profile_text.h"
#include "app/store/media_payload.h"
#include "app/store/stored_json.h"
#include "internal/json/record_reader.h"

namespace kandro::json::rec {

// Picture bytes: strict base64 (no line breaks), unlike the frames' bytes.
template <>
struct Reader<QByteArray> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, QByteArray& out, const Rules&) {
    if (v.is_null()) return out.clear(), Outcome{};
    if (!v.is_string()) return wrongType("a base64 string", v);
    auto decoded = profile::decodeStrictBase64(v.get_ref<const std::string&>());
    if (!decoded) return FieldError{"", "illegal base64 data"};
    out = std::move(*decoded);
    return {};
  }
};

}  // namespace kandro::json::rec

namespace kandro::profile {

// The profile records' JSON forms, read by the one record reader by the
// rules of the app's stored documents (the cache keeps these records too).
constexpr auto jsonFields(const ProfileWireField*) {
  using kandro::json::omitEmpty, kandro::json::required;
  return std::tuple{required("value", &ProfileWireField::value),
                    omitEmpty("visibility", &ProfileWireField::visibility),
                    required("public", &ProfileWireField::isPublic)};
}
constexpr auto jsonRules(const ProfileWireField*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireAvatar*) {
  using kandro::json::omitEmpty, kandro::json::required;
  return std::tuple{omitEmpty("kind", &ProfileWireAvatar::kind),
                    omitEmpty("rev", &ProfileWireAvatar::rev),
                    omitEmpty("color", &ProfileWireAvatar::color),
                    omitEmpty("emoji", &ProfileWireAvatar::emoji),
                    omitEmpty("visibility", &ProfileWireAvatar::visibility),
                    required("public", &ProfileWireAvatar::isPublic)};
}
constexpr auto jsonRules(const ProfileWireAvatar*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireMedia*) {
  using kandro::json::omitEmpty, kandro::json::required;
  return std::tuple{
      required("id", &ProfileWireMedia::id), required("kind", &ProfileWireMedia::kind),
      omitEmpty("size", &ProfileWireMedia::size), omitEmpty("w", &ProfileWireMedia::width),
      omitEmpty("h", &ProfileWireMedia::height)};
}
constexpr auto jsonRules(const ProfileWireMedia*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireThumb*) {
  using kandro::json::required;
  return std::tuple{required("id", &ProfileWireThumb::id),
                    required("data", &ProfileWireThumb::data)};
}
constexpr auto jsonRules(const ProfileWireThumb*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireView*) {
  using kandro::json::omitEmpty, kandro::json::required;
  return std::tuple{required("username", &ProfileWireView::username),
                    required("rev", &ProfileWireView::rev),
                    omitEmpty("fields", &ProfileWireView::fields),
                    omitEmpty("phones", &ProfileWireView::phones),
                    omitEmpty("avatar", &ProfileWireView::avatar),
                    omitEmpty("email", &ProfileWireView::email),
                    omitEmpty("deleted", &ProfileWireView::deleted),
                    omitEmpty("media", &ProfileWireView::media),
                    omitEmpty("updated_at", &ProfileWireView::updatedAt)};
}
constexpr auto jsonRules(const ProfileWireView*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireData*) {
  using kandro::json::omitEmpty;
  return std::tuple{omitEmpty("fields", &ProfileWireData::fields),
                    omitEmpty("phones", &ProfileWireData::phones),
                    omitEmpty("avatar", &ProfileWireData::avatar)};
}
constexpr auto jsonRules(const ProfileWireData*) { return store::kStoredJsonRules; }

constexpr auto jsonFields(const ProfileWireResponse*) {
  using kandro::json::omitEmpty, kandro::json::required;
  using R = ProfileWireResponse;
  return std::tuple{required("op", &R::op),
                    omitEmpty("username", &R::username),
                    omitEmpty("profile", &R::profile),
                    omitEmpty("profiles", &R::profiles),
                    omitEmpty("gone", &R::gone),
                    omitEmpty("error", &R::error),
                    omitEmpty("thumbs", &R::thumbs),
                    omitEmpty("media_id", &R::mediaId),
                    omitEmpty("req_id", &R::reqId),
                    omitEmpty("not_modified", &R::notModified),
                    omitEmpty("avatar_rev", &R::avatarRev),
                    omitEmpty("avatar_kind", &R::avatarKind)};
}
constexpr auto jsonRules(const ProfileWireResponse*) { return store::kStoredJsonRules; }

namespace {

using json = nlohmann::json;

// A record read from one JSON object; none for anything else.
template <typename T>
std::optional<T> readRecord(const json& j) {
  if (!j.is_object()) return std::nullopt;
  T out;
  if (kandro::json::rec::readValue(j, out)) return std::nullopt;
  return out;
}

// An integer written as a whole number within its type; none for null.
template <typename T>
std::optional<T> readWhole(const json& j) {
  T out = 0;
  if (j.is_null() || kandro::json::rec::Reader<T>::read(j, {}, out, store::kStoredJsonRules)) {
    return std::nullopt;
  }
  return out;
}

bool sameText(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

template <typename T>
bool sameList(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b) {
  return a == b;  // element equality is the records' own
}

bool sameTable(const std::optional<ProfileWireFields>& a,
               const std::optional<ProfileWireFields>& b) {
  return a == b;  // std::map compares the key sets and the values under each
}

template <typename T>
void putOptional(json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

template <typename T>
json listJson(const std::vector<T>& items) {
  json out = json::array();
  for (const auto& item : items) out.push_back(toJson(item));
  return out;
}

json tableJson(const ProfileWireFields& table) {
  json out = json::object();
  for (const auto& [key, field] : table) out[key] = toJson(field);
  return out;
}

}  // namespace

std::optional<uint64_t> wholeUnsigned(const json& j) { return readWhole<uint64_t>(j); }

std::optional<int64_t> wholeSigned(const json& j) { return readWhole<int64_t>(j); }

std::optional<QByteArray> decodeStrictBase64(std::string_view text) {
  auto bytes = store::decodeBase64Strict(text);
  if (!bytes) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(bytes->data()),
                    static_cast<qsizetype>(bytes->size()));
}

bool ProfileWireField::operator==(const ProfileWireField& o) const {
  return sameText(value, o.value) && isPublic == o.isPublic && sameText(visibility, o.visibility);
}

bool ProfileWireAvatar::operator==(const ProfileWireAvatar& o) const {
  return sameText(kind, o.kind) && rev == o.rev && isPublic == o.isPublic &&
         sameText(visibility, o.visibility) && sameText(color, o.color) && sameText(emoji, o.emoji);
}

bool ProfileWireMedia::operator==(const ProfileWireMedia& o) const {
  return sameText(id, o.id) && sameText(kind, o.kind) && size == o.size && width == o.width &&
         height == o.height;
}

bool ProfileWireView::operator==(const ProfileWireView& o) const {
  return sameText(username, o.username) && rev == o.rev && updatedAt == o.updatedAt &&
         sameTable(fields, o.fields) && sameList(phones, o.phones) && avatar == o.avatar &&
         sameText(email, o.email) && deleted == o.deleted && sameList(media, o.media);
}

bool ProfileWireData::operator==(const ProfileWireData& o) const {
  return sameTable(fields, o.fields) && sameList(phones, o.phones) && avatar == o.avatar;
}

std::optional<ProfileWireField> decodeField(const json& j) {
  return readRecord<ProfileWireField>(j);
}

std::optional<ProfileWireAvatar> decodeAvatar(const json& j) {
  return readRecord<ProfileWireAvatar>(j);
}

std::optional<ProfileWireMedia> decodeMedia(const json& j) {
  return readRecord<ProfileWireMedia>(j);
}

std::optional<ProfileWireView> decodeView(const json& j) { return readRecord<ProfileWireView>(j); }

std::optional<ProfileWireData> decodeData(const json& j) { return readRecord<ProfileWireData>(j); }

std::optional<ProfileWireResponse> decodeResponse(const json& j) {
  return readRecord<ProfileWireResponse>(j);
}

std::optional<ProfileWireResponse> decodeResponseText(std::string_view text) {
  const std::optional<json> j = kandro::json::parse(text, kProfileDocumentLimits);
  if (!j) return std::nullopt;
  return decodeResponse(*j);
}

json toJson(const ProfileWireField& f) {
  json j = {{"value", f.value}};
  putOptional(j, "visibility", f.visibility);
  j["public"] = f.isPublic;
  return j;
}

json toJson(const ProfileWireAvatar& a) {
  json j = json::object();
  putOptional(j, "kind", a.kind);
  putOptional(j, "rev", a.rev);
  putOptional(j, "color", a.color);
  putOptional(j, "emoji", a.emoji);
  putOptional(j, "visibility", a.visibility);
  j["public"] = a.isPublic;
  return j;
}

json toJson(const ProfileWireMedia& m) {
  json j = {{"id", m.id}, {"kind", m.kind}};
  putOptional(j, "size", m.size);
  putOptional(j, "w", m.width);
  putOptional(j, "h", m.height);
  return j;
}

json toJson(const ProfileWireView& v) {
  json j = {{"username", v.username}, {"rev", v.rev}};
  if (v.fields) j["fields"] = tableJson(*v.fields);
  if (v.phones) j["phones"] = listJson(*v.phones);
  if (v.avatar) j["avatar"] = toJson(*v.avatar);
  putOptional(j, "email", v.email);
  putOptional(j, "deleted", v.deleted);
  if (v.media) j["media"] = listJson(*v.media);
  putOptional(j, "updated_at", v.updatedAt);
  return j;
}

json toJson(const ProfileWireData& d) {
  json j = json::object();
  if (d.fields) j["fields"] = tableJson(*d.fields);
  if (d.phones) j["phones"] = listJson(*d.phones);
  if (d.avatar) j["avatar"] = toJson(*d.avatar);
  return j;
}

}  // namespace kandro::profile
