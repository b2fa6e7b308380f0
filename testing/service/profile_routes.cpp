#include "testing/service/profile_routes.h"

#include <algorithm>
#include <set>

#include "internal/json/base64.h"
#include "internal/json/json_reader.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kProfile = 40;

// Size of a base64 text's bytes; -1 when it is not valid base64.
int64_t decodedSize(const json& v) {
  if (!v.is_string()) return -1;
  auto bytes = kandro::json::base64Decode(v.get<std::string>());
  return bytes ? static_cast<int64_t>(bytes->size()) : -1;
}

// The kind of a stored picture: "gif" for a GIF file, else "photo".
std::string pictureKind(const std::string& base64) {
  auto bytes = kandro::json::base64Decode(base64);
  const bool gif = bytes && bytes->size() >= 4 && (*bytes)[0] == 'G' && (*bytes)[1] == 'I' &&
                   (*bytes)[2] == 'F' && (*bytes)[3] == '8';
  return gif ? "gif" : "photo";
}

// Longest text a profile field, a phone number or an avatar value may hold.
constexpr size_t kMaxFieldBytes = 1024, kMaxPhoneBytes = 64, kMaxAvatarValueBytes = 64;

// The first part of a profile that is not accepted, as "invalid:<key>"
// (with ":<reason>" where one helps); "" when all is well.
std::string invalidPart(const json& profile) {
  if (auto it = profile.find("fields"); it != profile.end()) {
    if (!it->is_object()) return "invalid:fields";
    for (const auto& [key, field] : it->items()) {
      if (!field.is_object() || !field.value("value", json()).is_string()) return "invalid:" + key;
      if (field["value"].get<std::string>().size() > kMaxFieldBytes) {
        return "invalid:" + key + ":too_long";
      }
    }
  }
  if (auto it = profile.find("phones"); it != profile.end()) {
    if (!it->is_array()) return "invalid:phones";
    for (const auto& ph : *it) {
      if (!ph.is_object() || !ph.value("value", json()).is_string()) return "invalid:phones";
      if (ph["value"].get<std::string>().size() > kMaxPhoneBytes) return "invalid:phones:too_long";
    }
  }
  if (auto it = profile.find("avatar"); it != profile.end()) {
    if (!it->is_object()) return "invalid:avatar";
    const std::string kind = it->value("kind", "");
    if (!kind.empty() && kind != "color" && kind != "emoji" && kind != "photo" && kind != "gif") {
      return "invalid:avatar:kind";
    }
    for (const char* key : {"color", "emoji"}) {
      auto v = it->find(key);
      if (v == it->end()) continue;
      if (!v->is_string() || v->get<std::string>().size() > kMaxAvatarValueBytes) {
        return std::string("invalid:avatar_") + key;
      }
    }
  }
  return "";
}

}  // namespace

ProfileRoutes::Audience ProfileRoutes::partAudience(const json& part, bool avatar) {
  using A = Audience;
  if (!part.is_object()) return avatar ? A::everyone : A::ownerOnly;
  if (auto v = part.find("visibility"); v != part.end() && v->is_string()) {
    const std::string named = v->get<std::string>();
    if (named == "everyone") return A::everyone;
    if (named == "contacts") return A::contacts;
    if (named == "only_me") return A::ownerOnly;
  }
  auto flag = part.find("public");
  if (flag == part.end() || !flag->is_boolean()) return avatar ? A::everyone : A::ownerOnly;
  if (flag->get<bool>()) return A::everyone;
  return avatar ? A::contacts : A::ownerOnly;
}

bool ProfileRoutes::reaches(const std::string& owner, const std::string& viewer,
                            Audience audience) const {
  if (owner == viewer || audience == Audience::everyone) return true;
  return audience == Audience::contacts && listsContact && listsContact(owner, viewer);
}

bool ProfileRoutes::showsAvatar(const std::string& owner, const Profile& p,
                                const std::string& viewer) const {
  auto a = p.data.find("avatar");
  return reaches(owner, viewer, partAudience(a == p.data.end() ? json() : *a, true));
}

json ProfileRoutes::view(const std::string& owner, const Profile& p,
                         const std::string& viewer) const {
  if (p.deleted) {
    return {{"username", owner}, {"rev", p.rev}, {"updated_at", p.updatedAt}, {"deleted", true}};
  }
  json v = p.data;
  auto seen = [&](const json& part) { return reaches(owner, viewer, partAudience(part, false)); };
  if (auto it = v.find("fields"); it != v.end() && it->is_object()) {
    for (auto f = it->begin(); f != it->end();) f = seen(*f) ? std::next(f) : it->erase(f);
  }
  if (auto it = v.find("phones"); it != v.end() && it->is_array()) {
    json kept = json::array();
    for (const auto& ph : *it) {
      if (seen(ph)) kept.push_back(ph);
    }
    *it = kept;
  }
  const bool avatar = showsAvatar(owner, p, viewer);
  if (!avatar) v.erase("avatar");
  if (avatar && !p.avatar.empty()) {
    // A picture: its kind unless the description names a colour or emoji
    // avatar, and always the picture's revision.
    json a = v.value("avatar", json::object());
    if (a.value("kind", "").empty()) a["kind"] = pictureKind(p.avatar);
    a["rev"] = p.avatarRev;
    if (!a.contains("public")) a["public"] = false;
    v["avatar"] = a;
  }
  if (avatar && !p.media.empty()) {
    json items = json::array();
    for (const auto& m : p.media) {
      int64_t size = decodedSize(m.data);
      items.push_back(
          {{"id", m.id}, {"kind", pictureKind(m.data)}, {"size", size}, {"w", 0}, {"h", 0}});
    }
    v["media"] = items;
  }
  v["username"] = owner;
  v["rev"] = p.rev;
  v["updated_at"] = p.updatedAt;
  return v;
}

json ProfileRoutes::ownView(const RouteContext& ctx, const Profile& p) const {
  json v = view(ctx.user, p, ctx.user);
  // Only the owner sees the account's address.
  if (auto email = ctx.identity.emailOf(ctx.user); !email.empty()) v["email"] = email;
  return v;
}

void ProfileRoutes::touch(Profile& p) {
  ++p.rev;
  p.updatedAt = nowMillis();
}

void ProfileRoutes::onFrame(const RouteContext& ctx, std::string_view payload) {
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return;
  const std::string op = req.value("op", "");
  // Every successful answer is a "result", except the downloads, which name
  // what they carry ("avatar", "media", "media_thumbs").
  json answer = {{"op", "result"}};
  if (auto id = req.value("req_id", ""); !id.empty()) answer["req_id"] = id;
  auto fail = [&](const std::string& code) {
    answer["op"] = "error";
    answer["error"] = code;
    ctx.reply(kProfile, answer.dump());
  };
  static const std::set<std::string> kChanges = {"set",       "avatar_put",   "avatar_delete",
                                                 "media_put", "media_delete", "media_order"};
  if (kChanges.count(op) > 0 && !allowChange(ctx.user)) return fail("rate_limited");
  if (kChanges.count(op) > 0 && profiles_[ctx.user].deleted) return fail("not_found");
  Profile& own = profiles_[ctx.user];
  if (op == "get") {
    answerGet(ctx, answer, req);
  } else if (op == "get_batch") {
    answerBatch(ctx, answer, req);
  } else if (op == "set") {
    if (!req.contains("profile") || !req["profile"].is_object()) return fail("invalid:profile");
    json profile = req["profile"];
    if (auto why = invalidPart(profile); !why.empty()) return fail(why);
    // The avatar's description is kept; its picture and revision are the
    // service's (avatar_put), and the gallery has operations of its own.
    if (auto a = profile.find("avatar"); a != profile.end()) a->erase("rev");
    profile.erase("media");
    profile.erase("deleted");
    own.data = profile;
    touch(own);
  } else if (op == "avatar_put") {
    if (!putAvatar(own, req, answer)) return fail("invalid:avatar");
  } else if (op == "avatar_delete") {
    own.avatar.clear();
    ++own.avatarRev;
    if (auto a = own.data.find("avatar"); a != own.data.end() && a->is_object()) {
      const std::string kind = a->value("kind", "");
      if (kind == "photo" || kind == "gif") a->erase("kind");
    }
    touch(own);
    answer["avatar_rev"] = own.avatarRev;
  } else if (op == "avatar_get") {
    const std::string who =
        req.value("username", "").empty() ? ctx.user : req.value("username", "");
    auto it = profiles_.find(who);
    if (it == profiles_.end() || it->second.avatar.empty() ||
        !showsAvatar(who, it->second, ctx.user)) {
      return fail("not_found");
    }
    answer["op"] = "avatar";
    answer["username"] = who;
    answer["avatar_rev"] = it->second.avatarRev;
    if (req.value("rev", uint64_t{0}) == it->second.avatarRev) {
      answer["not_modified"] = true;
    } else {
      answer["avatar_kind"] = pictureKind(it->second.avatar);
      answer["avatar"] = it->second.avatar;
    }
  } else if (!answerMedia(ctx, op, req, answer)) {
    return fail("invalid:op");
  }
  // A change is answered with the own profile as it now stands, and told to
  // those who see it.
  const bool changed = kChanges.count(op) > 0 && answer["op"] == "result";
  if (changed) {
    answer["username"] = ctx.user;
    answer["profile"] = ownView(ctx, own);
  }
  ctx.reply(kProfile, answer.dump());
  if (changed) announce(ctx, ctx.user);
}

void ProfileRoutes::announce(const RouteContext& ctx, const std::string& owner,
                             const std::set<std::string>& also) {
  const Profile& p = profiles_[owner];
  save(owner);
  std::set<std::string> audience = audienceOf ? audienceOf(owner) : std::set<std::string>{};
  audience.insert(also.begin(), also.end());
  for (const std::string& viewer : audience) {
    if (viewer == owner) continue;
    const json event = {{"op", "result"}, {"username", owner}, {"profile", view(owner, p, viewer)}};
    ctx.sendTo(viewer, kProfile, event.dump());
  }
  // The owner's other devices: the own profile (a deleted account has none
  // left to tell).
  if (owner == ctx.user && !p.deleted) {
    const json event = {{"op", "result"}, {"username", owner}, {"profile", ownView(ctx, p)}};
    ctx.sendToOthers(kProfile, event.dump());
  }
}

void ProfileRoutes::contactsChanged(const RouteContext& ctx, const std::string& owner,
                                    const std::set<std::string>& changed) {
  auto it = profiles_.find(owner);
  if (it == profiles_.end() || it->second.deleted) return;
  const json& data = it->second.data;
  auto anyForContacts = [&data](const char* key, bool avatar) {
    auto parts = data.find(key);
    if (parts == data.end()) return false;
    if (avatar) return partAudience(*parts, true) == Audience::contacts;
    if (!parts->is_object() && !parts->is_array()) return false;
    return std::any_of(parts->begin(), parts->end(), [](const json& part) {
      return partAudience(part, false) == Audience::contacts;
    });
  };
  if (!anyForContacts("fields", false) && !anyForContacts("phones", false) &&
      !anyForContacts("avatar", true)) {
    return;
  }
  touch(it->second);
  announce(ctx, owner, changed);
}

void ProfileRoutes::accountDeleted(const RouteContext& ctx, const std::string& user) {
  Profile& p = profiles_[user];
  p.data = json::object();
  p.avatar.clear();
  p.media.clear();
  p.deleted = true;
  touch(p);
  announce(ctx, user);
}

bool ProfileRoutes::allowChange(const std::string& user) {
  const int64_t now = nowMillis();
  auto& times = changes_[user];
  std::erase_if(times, [&](int64_t t) { return t <= now - kRateWindowMs; });
  if (times.size() >= kMaxChangesPerWindow) return false;
  times.push_back(now);
  return true;
}

bool ProfileRoutes::knows(const RouteContext& ctx, const std::string& who) const {
  if (profiles_.count(who) > 0 || ctx.identity.hasAccount(who)) return true;
  return std::any_of(ctx.records.begin(), ctx.records.end(),
                     [&](const ConnectionRecord& r) { return r.user == who; });
}

void ProfileRoutes::answerGet(const RouteContext& ctx, json& answer, const json& req) {
  // No user name asks for the caller's own profile.
  const std::string who = req.value("username", "").empty() ? ctx.user : req.value("username", "");
  answer["username"] = who;
  if (!knows(ctx, who)) {
    answer["op"] = "error";
    answer["error"] = "not_found";
    return;
  }
  const Profile none;
  auto it = profiles_.find(who);
  const Profile& p = it == profiles_.end() ? none : it->second;
  if (req.contains("rev") && req.value("rev", uint64_t{0}) == p.rev) {
    answer["not_modified"] = true;
  } else {
    answer["profile"] = who == ctx.user ? ownView(ctx, p) : view(who, p, ctx.user);
  }
}

void ProfileRoutes::answerBatch(const RouteContext& ctx, json& answer, const json& req) {
  json list = json::array(), gone = json::array();
  const json revs = req.value("revs", json::object());
  for (const auto& [who, rev] : revs.items()) {
    if (!knows(ctx, who)) {
      gone.push_back(who);
      continue;
    }
    const Profile none;
    auto it = profiles_.find(who);
    const Profile& p = it == profiles_.end() ? none : it->second;
    if (!rev.is_number_unsigned() || rev.get<uint64_t>() != p.rev || p.rev == 0) {
      list.push_back(view(who, p, ctx.user));
    }
  }
  if (!list.empty()) answer["profiles"] = list;
  if (!gone.empty()) answer["gone"] = gone;
}

bool ProfileRoutes::putAvatar(Profile& p, const json& req, json& answer) {
  const int64_t size = decodedSize(req.value("avatar", json()));
  if (size < 1 || size > static_cast<int64_t>(kMaxPictureBytes)) return false;
  p.avatar = req["avatar"].get<std::string>();
  ++p.avatarRev;
  json a = p.data.value("avatar", json::object());
  if (req.contains("avatar_public")) a["public"] = req.value("avatar_public", false);
  if (req.contains("avatar_color")) a["color"] = req.value("avatar_color", "");
  a["kind"] = pictureKind(p.avatar);
  p.data["avatar"] = a;
  touch(p);
  answer["avatar_rev"] = p.avatarRev;
  answer["avatar_kind"] = a["kind"];
  return true;
}

bool ProfileRoutes::answerMedia(const RouteContext& ctx, const std::string& op, const json& req,
                                json& answer) {
  Profile& own = profiles_[ctx.user];
  if (op == "media_put") {
    const int64_t size = decodedSize(req.value("media", json()));
    if (size < 1 || size > static_cast<int64_t>(kMaxPictureBytes) ||
        own.media.size() >= kMaxMediaItems) {
      answer["error"] =
          own.media.size() >= kMaxMediaItems ? "invalid:media:too_many" : "invalid:media";
      answer["op"] = "error";
      return true;
    }
    MediaItem item{"pm-" + std::to_string(nextMediaID_++), req["media"].get<std::string>()};
    own.media.push_back(item);
    touch(own);
    answer["media_id"] = item.id;
    return true;
  }
  if (op == "media_delete") {
    const std::string id = req.value("media_id", "");
    std::erase_if(own.media, [&](const MediaItem& m) { return m.id == id; });
    touch(own);
    return true;
  }
  if (op == "media_order") {
    std::vector<MediaItem> ordered;
    const json ids = req.value("media_ids", json::array());
    for (const auto& id : ids) {
      auto it = std::find_if(own.media.begin(), own.media.end(),
                             [&](const MediaItem& m) { return id == m.id; });
      if (it != own.media.end()) ordered.push_back(*it);
    }
    for (const auto& m : own.media) {
      if (std::none_of(ordered.begin(), ordered.end(),
                       [&](const MediaItem& o) { return o.id == m.id; })) {
        ordered.push_back(m);
      }
    }
    own.media = std::move(ordered);
    touch(own);
    return true;
  }
  if (op != "media_get" && op != "media_thumbs") return false;
  const std::string who = req.value("username", "").empty() ? ctx.user : req.value("username", "");
  answer["username"] = who;
  auto it = profiles_.find(who);
  const std::vector<MediaItem> none;
  const auto& items =
      it == profiles_.end() || !showsAvatar(who, it->second, ctx.user) ? none : it->second.media;
  if (op == "media_get") {
    const std::string id = req.value("media_id", "");
    auto m =
        std::find_if(items.begin(), items.end(), [&](const MediaItem& i) { return i.id == id; });
    if (m == items.end()) {
      answer["op"] = "error";
      answer["error"] = "not_found";
      return true;
    }
    answer["op"] = "media";
    answer["media_id"] = id;
    answer["media_kind"] = pictureKind(m->data);
    answer["media"] = m->data;
    return true;
  }
  json thumbs = json::array();
  const json ids = req.value("media_ids", json::array());
  for (const auto& id : ids) {
    for (const auto& m : items) {
      if (id != m.id) continue;
      // The thumbnail stand-in: the item's first bytes.
      auto bytes = kandro::json::base64Decode(m.data).value_or(std::vector<uint8_t>{});
      bytes.resize(std::min<size_t>(bytes.size(), 16));
      thumbs.push_back({{"id", m.id}, {"data", kandro::json::base64Encode(bytes)}});
    }
  }
  answer["op"] = "media_thumbs";
  answer["thumbs"] = thumbs;
  return true;
}

}  // namespace kandro::testing
