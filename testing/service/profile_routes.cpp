#include "testing/service/profile_routes.h"

#include <algorithm>
#include <chrono>

#include "pkg/frame/base64.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kProfile = 40;

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Size of a base64 text's bytes; -1 when it is not valid base64.
int64_t decodedSize(const json& v) {
  if (!v.is_string()) return -1;
  auto bytes = frame::base64Decode(v.get<std::string>());
  return bytes ? static_cast<int64_t>(bytes->size()) : -1;
}

bool isPublic(const json& field) { return field.is_object() && field.value("public", false); }

}  // namespace

json ProfileRoutes::view(const std::string& owner, const Profile& p,
                         const std::string& viewer) const {
  json v = p.data;
  if (owner != viewer) {
    if (auto it = v.find("fields"); it != v.end() && it->is_object()) {
      for (auto f = it->begin(); f != it->end();) f = isPublic(*f) ? std::next(f) : it->erase(f);
    }
    if (auto it = v.find("phones"); it != v.end() && it->is_array()) {
      json kept = json::array();
      for (const auto& ph : *it) {
        if (isPublic(ph)) kept.push_back(ph);
      }
      *it = kept;
    }
  }
  if (!p.avatar.empty()) {
    json a = v.value("avatar", json::object());
    a["kind"] = "image";
    a["rev"] = p.avatarRev;
    v["avatar"] = a;
  }
  if (!p.media.empty()) {
    json items = json::array();
    for (const auto& m : p.media) {
      int64_t size = decodedSize(m.data);
      items.push_back({{"id", m.id}, {"kind", "image"}, {"size", size}, {"w", 0}, {"h", 0}});
    }
    v["media"] = items;
  }
  v["username"] = owner;
  v["rev"] = p.rev;
  v["updated_at"] = p.updatedAt;
  return v;
}

void ProfileRoutes::touch(Profile& p) {
  ++p.rev;
  p.updatedAt = nowMillis();
}

void ProfileRoutes::onFrame(const RouteContext& ctx, std::string_view payload) {
  json req = json::parse(payload, nullptr, false);
  if (!req.is_object()) return;
  const std::string op = req.value("op", "");
  json answer = {{"op", op}};
  if (auto id = req.value("req_id", ""); !id.empty()) answer["req_id"] = id;
  auto fail = [&](const std::string& why) {
    answer["op"] = "error";
    answer["error"] = why;
    ctx.reply(kProfile, answer.dump());
  };
  Profile& own = profiles_[ctx.user];
  if (op == "get") {
    answerGet(ctx, answer, req);
  } else if (op == "get_batch") {
    answerBatch(ctx, answer, req);
  } else if (op == "set") {
    if (!req.contains("profile") || !req["profile"].is_object()) return fail("no profile");
    own.data = req["profile"];
    own.data.erase("avatar");  // the picture is managed by avatar_put
    own.data.erase("media");
    touch(own);
    answer["op"] = "profile";
    answer["profile"] = view(ctx.user, own, ctx.user);
  } else if (op == "avatar_put") {
    if (!putAvatar(own, req, answer)) return fail("avatar must be 1 to 1048576 bytes");
  } else if (op == "avatar_delete") {
    own.avatar.clear();
    ++own.avatarRev;
    touch(own);
    answer["avatar_rev"] = own.avatarRev;
  } else if (op == "avatar_get") {
    const std::string who = req.value("username", "");
    auto it = profiles_.find(who);
    if (it == profiles_.end() || it->second.avatar.empty()) return fail("no avatar");
    answer["op"] = "avatar";
    answer["username"] = who;
    answer["avatar_rev"] = it->second.avatarRev;
    if (req.value("rev", uint64_t{0}) == it->second.avatarRev) {
      answer["not_modified"] = true;
    } else {
      answer["avatar_kind"] = "image";
      answer["avatar"] = it->second.avatar;
    }
  } else if (!answerMedia(ctx, op, req, answer)) {
    return fail("unknown op");
  }
  ctx.reply(kProfile, answer.dump());
}

void ProfileRoutes::answerGet(const RouteContext& ctx, json& answer, const json& req) {
  const std::string who = req.value("username", "");
  auto it = profiles_.find(who);
  answer["username"] = who;
  if (it == profiles_.end() || it->second.rev == 0) {
    answer["op"] = "error";
    answer["error"] = "not found";
    return;
  }
  answer["op"] = "profile";
  if (req.value("rev", uint64_t{0}) == it->second.rev) {
    answer["not_modified"] = true;
  } else {
    answer["profile"] = view(who, it->second, ctx.user);
  }
}

void ProfileRoutes::answerBatch(const RouteContext& ctx, json& answer, const json& req) {
  answer["op"] = "profiles";
  json list = json::array(), gone = json::array();
  const json revs = req.value("revs", json::object());
  for (const auto& [who, rev] : revs.items()) {
    auto it = profiles_.find(who);
    if (it == profiles_.end() || it->second.rev == 0) {
      gone.push_back(who);
    } else if (!rev.is_number_unsigned() || rev.get<uint64_t>() != it->second.rev) {
      list.push_back(view(who, it->second, ctx.user));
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
  p.data["avatar"] = a;
  touch(p);
  answer["avatar_rev"] = p.avatarRev;
  return true;
}

bool ProfileRoutes::answerMedia(const RouteContext& ctx, const std::string& op, const json& req,
                                json& answer) {
  Profile& own = profiles_[ctx.user];
  if (op == "media_put") {
    const int64_t size = decodedSize(req.value("media", json()));
    if (size < 1 || size > static_cast<int64_t>(kMaxPictureBytes) ||
        own.media.size() >= kMaxMediaItems) {
      answer["error"] = "media refused";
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
  const std::string who = req.value("username", "");
  answer["username"] = who;
  auto it = profiles_.find(who);
  const std::vector<MediaItem> none;
  const auto& items = it == profiles_.end() ? none : it->second.media;
  if (op == "media_get") {
    const std::string id = req.value("media_id", "");
    auto m =
        std::find_if(items.begin(), items.end(), [&](const MediaItem& i) { return i.id == id; });
    if (m == items.end()) {
      answer["op"] = "error";
      answer["error"] = "not found";
      return true;
    }
    answer["op"] = "media";
    answer["media_id"] = id;
    answer["media_kind"] = "image";
    answer["media"] = m->data;
    return true;
  }
  json thumbs = json::array();
  const json ids = req.value("media_ids", json::array());
  for (const auto& id : ids) {
    for (const auto& m : items) {
      if (id != m.id) continue;
      // The thumbnail stand-in: the item's first bytes.
      auto bytes = frame::base64Decode(m.data).value_or(std::vector<uint8_t>{});
      bytes.resize(std::min<size_t>(bytes.size(), 16));
      thumbs.push_back({{"id", m.id}, {"data", frame::base64Encode(bytes)}});
    }
  }
  answer["thumbs"] = thumbs;
  return true;
}

}  // namespace kandro::testing
