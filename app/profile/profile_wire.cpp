#include "app/profile/profile_wire.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/profile/profile_text.h"
#include "app/store/media_payload.h"

namespace kandro::profile {
namespace {

using json = nlohmann::json;

// Reads the members of one object; the first failure makes the whole read
// fail and the later members are not looked at.
class Reader {
 public:
  explicit Reader(const json& j) : j_(j), ok_(j.is_object()) {}
  bool ok() const { return ok_; }

  template <typename T, typename F>
  void required(const char* key, T& out, F decode) {
    if (!ok_) return;
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) {
      ok_ = false;
      return;
    }
    take(*it, out, decode);
  }

  template <typename T, typename F>
  void optional(const char* key, std::optional<T>& out, F decode) {
    if (!ok_) return;
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return;
    T value{};
    take(*it, value, decode);
    if (ok_) out = std::move(value);
  }

 private:
  template <typename T, typename F>
  void take(const json& v, T& out, F decode) {
    auto decoded = decode(v);
    if (!decoded) {
      ok_ = false;
      return;
    }
    out = std::move(*decoded);
  }

  const json& j_;
  bool ok_;
};

std::optional<std::string> text(const json& j) {
  if (!j.is_string()) return std::nullopt;
  return j.get<std::string>();
}

std::optional<bool> boolean(const json& j) {
  if (!j.is_boolean()) return std::nullopt;
  return j.get<bool>();
}

std::optional<QByteArray> base64Bytes(const json& j) {
  if (!j.is_string()) return std::nullopt;
  return decodeStrictBase64(j.get_ref<const std::string&>());
}

// A decoder of a JSON array whose elements `element` decodes.
template <typename T>
auto listOf(std::optional<T> (*element)(const json&)) {
  return [element](const json& j) -> std::optional<std::vector<T>> {
    if (!j.is_array()) return std::nullopt;
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& e : j) {
      auto v = element(e);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return out;
  };
}

std::optional<ProfileWireFields> fieldTable(const json& j) {
  if (!j.is_object()) return std::nullopt;
  ProfileWireFields out;
  for (const auto& [key, value] : j.items()) {
    auto f = decodeField(value);
    if (!f) return std::nullopt;
    out.emplace(key, std::move(*f));
  }
  return out;
}

std::optional<ProfileWireThumb> decodeThumb(const json& j) {
  ProfileWireThumb t;
  Reader r(j);
  r.required("id", t.id, text);
  r.required("data", t.data, base64Bytes);
  if (!r.ok()) return std::nullopt;
  return t;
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

std::optional<uint64_t> wholeUnsigned(const json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) {
    const auto v = j.get<int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<uint64_t>(v);
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // 2^64 itself is out of range.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) {
      return std::nullopt;
    }
    return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

std::optional<int64_t> wholeSigned(const json& j) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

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
  ProfileWireField f;
  Reader r(j);
  r.required("value", f.value, text);
  r.optional("visibility", f.visibility, text);
  r.required("public", f.isPublic, boolean);
  if (!r.ok()) return std::nullopt;
  return f;
}

std::optional<ProfileWireAvatar> decodeAvatar(const json& j) {
  ProfileWireAvatar a;
  Reader r(j);
  r.optional("kind", a.kind, text);
  r.optional("rev", a.rev, wholeUnsigned);
  r.optional("color", a.color, text);
  r.optional("emoji", a.emoji, text);
  r.optional("visibility", a.visibility, text);
  r.required("public", a.isPublic, boolean);
  if (!r.ok()) return std::nullopt;
  return a;
}

std::optional<ProfileWireMedia> decodeMedia(const json& j) {
  ProfileWireMedia m;
  Reader r(j);
  r.required("id", m.id, text);
  r.required("kind", m.kind, text);
  r.optional("size", m.size, wholeSigned);
  r.optional("w", m.width, wholeSigned);
  r.optional("h", m.height, wholeSigned);
  if (!r.ok()) return std::nullopt;
  return m;
}

std::optional<ProfileWireView> decodeView(const json& j) {
  ProfileWireView v;
  Reader r(j);
  r.required("username", v.username, text);
  r.required("rev", v.rev, wholeUnsigned);
  r.optional("fields", v.fields, fieldTable);
  r.optional("phones", v.phones, listOf(&decodeField));
  r.optional("avatar", v.avatar, decodeAvatar);
  r.optional("email", v.email, text);
  r.optional("deleted", v.deleted, boolean);
  r.optional("media", v.media, listOf(&decodeMedia));
  r.optional("updated_at", v.updatedAt, wholeSigned);
  if (!r.ok()) return std::nullopt;
  return v;
}

std::optional<ProfileWireData> decodeData(const json& j) {
  ProfileWireData d;
  Reader r(j);
  r.optional("fields", d.fields, fieldTable);
  r.optional("phones", d.phones, listOf(&decodeField));
  r.optional("avatar", d.avatar, decodeAvatar);
  if (!r.ok()) return std::nullopt;
  return d;
}

std::optional<ProfileWireResponse> decodeResponse(const json& j) {
  ProfileWireResponse a;
  Reader r(j);
  r.required("op", a.op, text);
  r.optional("username", a.username, text);
  r.optional("profile", a.profile, decodeView);
  r.optional("profiles", a.profiles, listOf(&decodeView));
  r.optional("gone", a.gone, listOf(&text));
  r.optional("error", a.error, text);
  r.optional("thumbs", a.thumbs, listOf(&decodeThumb));
  r.optional("media_id", a.mediaId, text);
  r.optional("req_id", a.reqId, text);
  r.optional("not_modified", a.notModified, boolean);
  r.optional("avatar_rev", a.avatarRev, wholeUnsigned);
  r.optional("avatar_kind", a.avatarKind, text);
  if (!r.ok()) return std::nullopt;
  return a;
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
