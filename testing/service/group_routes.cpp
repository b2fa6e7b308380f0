#include "testing/service/group_routes.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "internal/json/json_reader.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

namespace {

constexpr uint16_t kReceipt = 14, kGroupOp = 112, kGroupMessage = 113, kGroupTyping = 114;
constexpr std::string_view kStamp = "service";

bool isQuery(const std::string& op) {
  return op == "info" || op == "post" || op == "sync" || op == "common" || op == "history" ||
         op == "members" || op == "reactions";
}

bool isMembershipKind(const std::string& kind) {
  return kind == "member_added" || kind == "member_removed" || kind == "role_changed" ||
         kind == "group_created" || kind == "owner_changed";
}

bool manages(const std::string& role) { return role == "owner" || role == "admin"; }

// The kinds of message that act on an earlier message instead of saying
// something themselves.
bool refersToAnother(const std::string& kind) {
  return kind == "edit" || kind == "reaction" || kind == "delete" || kind == "vote" ||
         kind == "hidden" || kind == "shown" || kind == "receipt";
}

std::vector<std::string> strings(const nlohmann::json& req, const char* key) {
  std::vector<std::string> out;
  auto it = req.find(key);
  if (it == req.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

void GroupRoutes::onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload) {
  if (type == kGroupOp) return operation(ctx, payload);
  if (type == kGroupMessage) return message(ctx, payload);
  typing(ctx, payload);
}

GroupRoutes::Group* GroupRoutes::memberOf(const std::string& id, const std::string& user,
                                          std::string& error) {
  auto it = groups_.find(id);
  if (it == groups_.end()) {
    error = "no such group";
    return nullptr;
  }
  if (it->second.members.count(user) == 0) {
    error = "not a member";
    return nullptr;
  }
  return &it->second;
}

nlohmann::json GroupRoutes::info(const std::string& id, const Group& g,
                                 const std::string& user) const {
  json j = {{"room_id", id},
            {"type", g.type},
            {"name", g.name},
            {"owner", g.owner},
            {"members", g.members.size()}};
  if (!g.desc.empty()) j["desc"] = g.desc;
  if (!g.access.empty()) j["access"] = g.access;
  if (g.e2e) j["e2e"] = true;
  if (!g.card.empty()) j["card"] = g.card;
  if (g.avatar.is_object() && g.avatar.contains("kind")) j["avatar"] = g.avatar;
  auto role = g.members.find(user);
  if (role != g.members.end()) {
    j["role"] = role->second;
    j["notify"] = g.muted.count(user) == 0;
  }
  return j;
}

nlohmann::json GroupRoutes::settingsOf(const Group& g) {
  // An encrypted group's name and description travel only inside its card.
  json changed = json::object();
  if (g.e2e) {
    if (!g.card.empty()) changed["card"] = g.card;
  } else {
    changed["name"] = g.name;
    if (!g.desc.empty()) changed["desc"] = g.desc;
  }
  for (auto [key, field] : {std::pair{"access", &Group::access},
                            {"add_by", &Group::addBy},
                            {"forward", &Group::forward}}) {
    if (!(g.*field).empty()) changed[key] = g.*field;
  }
  return changed;
}

void GroupRoutes::fanOut(const RouteContext& ctx, const Group& g, const std::string& payload,
                         bool skipSender) {
  for (const auto& [member, role] : g.members) {
    for (const auto& r : ctx.records) {
      if (r.user != member || r.closed) continue;
      if (skipSender && r.id == ctx.connection) continue;
      auto it = ctx.sessions.find(r.id);
      if (it == ctx.sessions.end()) continue;
      if (auto s = it->second.lock())
        ctx.out.emplace_back(s, encodeFrame(kGroupMessage, 0, 0, payload));
    }
  }
}

void GroupRoutes::numberFrom(uint64_t floor) {
  nextGroup_ = std::max(nextGroup_, floor);
  nextEvent_ = std::max(nextEvent_, floor);
  nextInvite_ = std::max(nextInvite_, floor);
}

uint64_t GroupRoutes::event(const RouteContext& ctx, const std::string& id, Group& g,
                            const std::string& kind, const json& body) {
  const uint64_t seq = seq_.next();
  json header = {{"message_id", "ev-" + std::to_string(nextEvent_++)},
                 {"sequence", seq},
                 {"ts", nowMillis()},
                 {"from", ctx.user},
                 {"to", id},
                 {"kind", kind},
                 {"group", {{"role", kStamp}}}};
  std::string payload = header.dump() + '\x1e' + body.dump();
  g.log.push_back(Stored{seq, payload});
  fanOut(ctx, g, payload, false);
  return seq;
}

void GroupRoutes::operation(const RouteContext& ctx, std::string_view payload) {
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return;
  const std::string op = req.value("op", "");
  json answer = {{"op", op}};
  if (req.contains("req_id")) answer["req_id"] = req["req_id"];
  int left = busy_.load();
  while (isQuery(op) && left > 0 && !busy_.compare_exchange_weak(left, left - 1)) {
  }
  if (isQuery(op) && left > 0) {
    answer["error"] = "busy";
    ctx.reply(kGroupOp, answer.dump());
    return;
  }
  std::string error;
  // Messages of a history page go out before the reply that ends the page.
  if (answerOp(ctx, op, req, answer, error)) {
    answer["ok"] = true;
  } else {
    answer["error"] = error;
  }
  ctx.reply(kGroupOp, answer.dump());
}

bool GroupRoutes::answerOp(const RouteContext& ctx, const std::string& op, const json& req,
                           json& answer, std::string& error) {
  const std::string room = req.value("room_id", "");
  if (op == "create") {
    const std::string id = "g-" + std::to_string(nextGroup_++);
    Group& g = groups_[id];
    g.type = req.value("type", "group");
    g.name = req.value("name", "");
    g.desc = req.value("desc", "");
    g.e2e = req.value("e2e", false);
    g.card = req.value("card", "");
    g.owner = ctx.user;
    g.members[ctx.user] = "owner";
    json created = {{"type", g.type}, {"owner", g.owner}};
    if (!g.e2e) created.update({{"name", g.name}, {"desc", g.desc}});
    event(ctx, id, g, "group_created", created);
    std::vector<std::string> added;
    for (const auto& m : strings(req, "members")) {
      if (g.members.emplace(m, "member").second) added.push_back(m);
    }
    if (!added.empty()) {
      event(ctx, id, g, "member_added", {{"members", added}});
      answer["members"] = added;
    }
    answer["room_id"] = id;
    return true;
  }
  if (op == "list") {
    json list = json::array();
    for (const auto& [id, g] : groups_) {
      if (g.members.count(ctx.user) > 0) list.push_back(info(id, g, ctx.user));
    }
    if (!list.empty()) answer["groups"] = list;
    return true;
  }
  if (op == "info") {
    json list = json::array();
    for (const auto& id : strings(req, "rooms")) {
      auto it = groups_.find(id);
      if (it != groups_.end() && it->second.members.count(ctx.user) > 0) {
        list.push_back(info(id, it->second, ctx.user));
      }
    }
    if (!list.empty()) answer["groups"] = list;
    return true;
  }
  if (op == "common") {
    // The groups (not channels) that both the asker and the one named user
    // belong to.
    const auto named = strings(req, "members");
    if (named.size() != 1) return error = "one user expected", false;
    json rooms = json::array();
    for (const auto& [id, g] : groups_) {
      if (g.type == "channel") continue;
      if (g.members.count(ctx.user) > 0 && g.members.count(named.front()) > 0) rooms.push_back(id);
    }
    if (!rooms.empty()) answer["rooms"] = rooms;
    return true;
  }
  if (op == "sync") {
    json streams = json::object(), behind = json::array(), gone = json::array();
    if (req.contains("cursors") && req["cursors"].is_object()) {
      for (const auto& [id, cursor] : req["cursors"].items()) {
        auto it = groups_.find(id);
        if (it == groups_.end() || it->second.members.count(ctx.user) == 0) {
          gone.push_back(id);
          continue;
        }
        streams[id] = StreamSequence::streamCreated();
        const uint64_t have = cursor.is_object() ? cursor.value("seq", uint64_t{0}) : 0;
        if (!it->second.log.empty() && it->second.log.back().seq > have) behind.push_back(id);
      }
    }
    if (!streams.empty()) answer["streams"] = streams;
    if (!behind.empty()) answer["behind"] = behind;
    if (!gone.empty()) answer["gone"] = gone;
    return true;
  }
  if (op == "avatar_get") {
    // A member's, or one holding the group's invite (a public room's link
    // alone), as for a peek.
    auto it = groups_.find(room);
    if (it == groups_.end()) return error = "not found", false;
    const Group& g = it->second;
    const bool member = g.members.count(ctx.user) > 0;
    const bool invited =
        g.access == "public" || (!g.invite.empty() && req.value("invite", "") == g.invite);
    if (!member && !invited) return error = "not a member", false;
    if (g.avatar.is_object() && g.avatar.contains("kind")) answer["avatar"] = g.avatar;
    if (req.value("avatar_rev", int64_t{0}) != 0 &&
        req.value("avatar_rev", int64_t{0}) == g.avatarRev) {
      answer["not_modified"] = true;
      return true;
    }
    std::lock_guard lk(switchMu_);
    if (auto data = avatars_.find(room); data != avatars_.end())
      answer["avatar_data"] = data->second;
    return true;
  }
  if (op == "peek" || op == "join") {
    auto it = groups_.find(room);
    // A public room opens to its link alone; any other needs its code.
    const bool open = it != groups_.end() && it->second.access == "public";
    if (it == groups_.end() ||
        (!open && (it->second.invite.empty() || req.value("invite", "") != it->second.invite))) {
      error = "invalid invite";
      return false;
    }
    Group& g = it->second;
    if (op == "join" && g.members.emplace(ctx.user, "member").second) {
      event(ctx, room, g, "member_added", {{"members", {ctx.user}}});
    }
    answer["groups"] = json::array({info(room, g, ctx.user)});
    if (op == "join") answer["room_id"] = room;
    return true;
  }

  Group* g = memberOf(room, ctx.user, error);
  if (g == nullptr) {
    if (op == "post" && error == "not a member") error = "members only";
    return false;
  }
  const std::string role = g->members[ctx.user];
  if (op == "add") {
    if (!manages(role) && g->addBy != "members") return error = "not allowed", false;
    auto entering = strings(req, "members");
    {
      std::lock_guard lk(switchMu_);
      if (!unasked_.empty()) entering.push_back(std::exchange(unasked_, {}));
    }
    std::vector<std::string> added;
    for (const auto& m : entering) {
      if (g->members.emplace(m, "member").second) added.push_back(m);
    }
    if (!added.empty()) {
      event(ctx, room, *g, "member_added", {{"members", added}});
      answer["members"] = added;
    }
    answer["room_id"] = room;
    return true;
  }
  if (op == "remove" || op == "leave") {
    const auto who = op == "leave" ? std::vector<std::string>{ctx.user} : strings(req, "members");
    if (op == "remove" && !manages(role)) return error = "not allowed", false;
    // The owner hands the room over before leaving it to others.
    if (op == "leave" && role == "owner" && g->members.size() > 1) {
      return error = "transfer ownership first", false;
    }
    std::vector<std::string> removed;
    for (const auto& m : who) {
      if (g->members.count(m) == 0) continue;
      // The leaving member hears of it too.
      answer["seq"] = event(ctx, room, *g, "member_removed", {{"members", {m}}});
      g->members.erase(m);
      removed.push_back(m);
    }
    if (!removed.empty()) answer["members"] = removed;
    answer["room_id"] = room;
    return true;
  }
  if (op == "role") {
    if (role != "owner") return error = "not allowed", false;
    const std::string newRole = req.value("role", "");
    for (const auto& m : strings(req, "members")) {
      if (g->members.count(m) == 0 || m == ctx.user) continue;
      g->members[m] = newRole;
      event(ctx, room, *g, "role_changed", {{"members", {m}}, {"role", newRole}});
      // One owner: the one who handed it over becomes an admin.
      if (newRole == "owner") {
        g->members[ctx.user] = "admin";
        event(ctx, room, *g, "role_changed", {{"members", {ctx.user}}, {"role", "admin"}});
        g->owner = m;
        event(ctx, room, *g, "owner_changed", {{"owner", m}});
        break;
      }
    }
    return true;
  }
  if (op == "meta") {
    if (!manages(role)) return error = "not allowed", false;
    for (auto [key, field] : {std::pair{"name", &Group::name},
                              {"desc", &Group::desc},
                              {"access", &Group::access},
                              {"add_by", &Group::addBy},
                              {"forward", &Group::forward},
                              {"card", &Group::card}}) {
      if (!req.value(key, "").empty()) (*g).*field = req.value(key, "");
    }
    if (req.value("clear_desc", false)) g->desc.clear();
    // Every member hears of it at once. A new card of an encrypted group may
    // name a picture stored before it: the members hear of the picture
    // with the card that opens it.
    json changed = settingsOf(*g);
    if (g->e2e && g->avatar.is_object() && g->avatar.value("kind", "") == "sealed") {
      changed["avatar"] = g->avatar;
    }
    event(ctx, room, *g, "meta_changed", changed);
    return true;
  }
  if (op == "avatar") {
    if (!manages(role)) return error = "not allowed", false;
    {
      std::lock_guard lk(switchMu_);
      const std::string data = req.value("avatar_data", "");
      const auto style = req.find("avatar");
      const bool styled =
          style != req.end() && style->is_object() &&
          (style->value("kind", "") == "color" || style->value("kind", "") == "emoji");
      if (req.value("clear_avatar", false)) {
        avatars_.erase(room);
        g->avatar = {{"rev", ++g->avatarRev}};
      } else if (!data.empty()) {
        // An encrypted group's picture comes sealed; its members open it
        // with the key of the group's card.
        avatars_[room] = data;
        g->avatar = {{"rev", ++g->avatarRev}, {"kind", g->e2e ? "sealed" : "photo"}};
      } else if (styled) {
        // A colour, with an emoji on it or not, in place of a picture.
        avatars_.erase(room);
        g->avatar = {{"rev", ++g->avatarRev}, {"kind", style->value("kind", "")}};
        for (const char* key : {"color", "emoji"}) {
          if (!style->value(key, "").empty()) g->avatar[key] = style->value(key, "");
        }
      } else {
        return error = "no picture", false;
      }
    }
    answer["avatar"] = g->avatar;
    // The members hear of the new avatar with the settings as they stand.
    json changed = settingsOf(*g);
    changed["avatar"] = g->avatar;
    event(ctx, room, *g, "meta_changed", changed);
    return true;
  }
  if (op == "delete") {
    if (role != "owner") return error = "not allowed", false;
    groups_.erase(room);
    return true;
  }
  if (op == "invite") {
    if (!manages(role)) return error = "not allowed", false;
    if (g->invite.empty() || req.value("revoke", false)) {
      g->invite = "inv-" + std::to_string(nextInvite_++);
    }
    answer["invite"] = g->invite;
    return true;
  }
  if (op == "notify") {
    if (req.value("on", false)) {
      g->muted.erase(ctx.user);
    } else {
      g->muted.insert(ctx.user);
    }
    return true;
  }
  if (op == "members") {
    const uint64_t after = req.value("after", uint64_t{0});
    const int64_t limit =
        req.value("limit", kDefaultPage) > 0 ? req.value("limit", kDefaultPage) : kDefaultPage;
    json list = json::array();
    uint64_t pos = 0;
    for (const auto& [user, r] : g->members) {
      if (++pos <= after) continue;
      if (static_cast<int64_t>(list.size()) == limit) {
        answer["more"] = true;
        break;
      }
      list.push_back({{"user_id", user}, {"role", r}});
    }
    if (!list.empty()) answer["member_list"] = list;
    answer["after"] = after + list.size();
    return true;
  }
  if (op == "reactions") {
    json list = json::array();
    std::set<std::string> polled;
    for (const auto& id : strings(req, "poll_ids")) polled.insert(id);
    for (const auto& id : strings(req, "message_ids")) {
      if (polled.count(id) > 0) continue;
      auto post = g->reactions.find(id);
      if (post == g->reactions.end()) continue;
      json counts = json::object();
      json mine = json::array();
      for (const auto& [emoji, users] : post->second) {
        if (users.empty()) continue;
        counts[emoji] = users.size();
        if (users.count(ctx.user) > 0) mine.push_back(emoji);
      }
      json r = {{"message_id", id}, {"counts", counts}};
      if (!mine.empty()) r["mine"] = mine;
      list.push_back(r);
    }
    for (const auto& id : strings(req, "poll_ids")) {
      auto poll = g->polls.find(id);
      if (poll == g->polls.end()) continue;
      std::vector<int64_t> counts(static_cast<size_t>(poll->second.options), 0);
      std::vector<int64_t> mine;
      for (const auto& [voter, options] : poll->second.votes) {
        for (int64_t o : options) {
          if (o >= 0 && o < poll->second.options) ++counts[static_cast<size_t>(o)];
          if (voter == ctx.user) mine.push_back(o);
        }
      }
      json reacted = json::object();
      json mineReacted = json::array();
      if (auto post = g->reactions.find(id); post != g->reactions.end()) {
        for (const auto& [emoji, users] : post->second) {
          if (users.empty()) continue;
          reacted[emoji] = users.size();
          if (users.count(ctx.user) > 0) mineReacted.push_back(emoji);
        }
      }
      json r = {{"message_id", id}, {"counts", reacted}, {"votes", counts}};
      if (!mine.empty()) r["my_votes"] = mine;
      if (!mineReacted.empty()) r["mine"] = mineReacted;
      list.push_back(r);
    }
    if (!list.empty()) answer["reactions"] = list;
    return true;
  }
  if (op == "history") {
    uint64_t before = UINT64_MAX;
    if (req.contains("before") && req["before"].is_object()) {
      before = req["before"].value("seq", UINT64_MAX);
    }
    int64_t limit = req.value("limit", kDefaultPage);
    if (limit <= 0) limit = kDefaultPage;
    auto end = std::lower_bound(g->log.begin(), g->log.end(), before,
                                [](const Stored& s, uint64_t seq) { return s.seq < seq; });
    auto begin = end - std::min<std::ptrdiff_t>(limit, end - g->log.begin());
    for (auto it = begin; it != end; ++it) ctx.reply(kGroupMessage, it->payload);
    if (begin != g->log.begin()) {
      answer["more"] = true;
      answer["before"] = {{"seq", begin->seq}, {"stream_created", StreamSequence::streamCreated()}};
    }
    answer["streams"] = {{room, StreamSequence::streamCreated()}};
    return true;
  }
  if (op == "post") {
    const std::string id = req.value("message_id", "");
    if (g->deleted.count(id) > 0) return error = "deleted", false;
    if (g->posts.count(id) == 0) return error = "not found", false;
    return true;
  }
  error = "unknown operation";
  return false;
}

void GroupRoutes::count(Group& g, const std::string& from, const std::string& kind,
                        const json& body, const std::string& messageID) {
  // Every message that says something of its own is a post of the room: a
  // channel's post of text alone travels as an ordinary message, not as a
  // "post", and its reactions count as those of every other post.
  if (!messageID.empty() && !refersToAnother(kind)) g.posts.insert(messageID);
  if (!body.is_object()) return;
  if (kind == "post" && body.contains("post")) {
    const json& post = body["post"];
    if (post.is_object() && post.contains("poll") && post["poll"].contains("options")) {
      g.polls[messageID].options = static_cast<int64_t>(post["poll"]["options"].size());
    }
  } else if (kind == "vote" && body.contains("vote") && body["vote"].is_object()) {
    const json& v = body["vote"];
    auto poll = g.polls.find(v.value("message_id", ""));
    if (poll == g.polls.end()) return;
    std::vector<int64_t> options;
    if (v.contains("options") && v["options"].is_array()) {
      options = v["options"].get<std::vector<int64_t>>();
    } else {
      options.push_back(v.value("option", int64_t{0}));
    }
    auto& mine = poll->second.votes[from];
    for (int64_t o : options) {
      if (v.value("remove", false)) {
        mine.erase(o);
      } else {
        mine.insert(o);
      }
    }
  } else if (kind == "reaction" && body.contains("reaction") && body["reaction"].is_object()) {
    const json& r = body["reaction"];
    const std::string target = r.value("message_id", "");
    const std::string emoji = r.value("emoji", "");
    if (g.posts.count(target) == 0 || emoji.empty()) return;
    auto& users = g.reactions[target][emoji];
    if (r.value("remove", false)) {
      users.erase(from);
    } else {
      users.insert(from);
    }
  } else if (kind == "delete" && body.contains("delete") && body["delete"].is_object()) {
    g.deleted.insert(body["delete"].value("message_id", ""));
  }
}

void GroupRoutes::message(const RouteContext& ctx, std::string_view payload) {
  const size_t sep = payload.find('\x1e');
  if (sep == std::string_view::npos) return;
  json header = kandro::json::parse(payload.substr(0, sep)).value_or(json());
  if (!header.is_object()) return;
  const std::string id = header.value("message_id", "");
  const std::string kind = header.value("kind", "");
  auto refuse = [&](const std::string& why) {
    ctx.reply(
        kReceipt,
        json{{"message_id", id}, {"status", 128}, {"error", why}, {"ts", nowMillis()}}.dump());
  };
  std::string error;
  const std::string room = header.value("to", "");
  Group* g = memberOf(room, ctx.user, error);
  if (g == nullptr) return refuse(error);
  if (isMembershipKind(kind)) return refuse("membership events come from the service");
  const std::string role = g->members[ctx.user];
  if (g->type == "channel" && !manages(role) && kind != "vote" && kind != "reaction") {
    return refuse("not allowed");
  }

  const uint64_t seq = seq_.next();
  header["from"] = ctx.user;
  header["sequence"] = seq;
  // The role in the clear part is the service's word, never the sender's.
  if (header.contains("group") && header["group"].is_object()) header["group"]["role"] = role;
  const std::string_view bodyText = payload.substr(sep + 1);
  count(*g, ctx.user, kind, kandro::json::parse(bodyText).value_or(json()), id);
  std::string stored = header.dump();
  stored += '\x1e';
  stored.append(bodyText);
  g->log.push_back(Stored{seq, stored});
  fanOut(ctx, *g, stored, true);
  ctx.reply(kReceipt, json{{"message_id", id}, {"ts", nowMillis()}, {"seq", seq}}.dump());
}

bool GroupRoutes::isMember(const std::string& room, const std::string& user) const {
  auto it = groups_.find(room);
  return it != groups_.end() && it->second.members.count(user) > 0;
}

std::set<std::string> GroupRoutes::coMembersOf(const std::string& user) const {
  std::set<std::string> out;
  for (const auto& [id, g] : groups_) {
    if (g.type == "channel" || g.members.count(user) == 0) continue;
    for (const auto& [member, role] : g.members) {
      if (member != user) out.insert(member);
    }
  }
  return out;
}

nlohmann::json GroupRoutes::findChannels(const std::string& user, const std::string& prefix,
                                         std::size_t limit) const {
  json found = json::array();
  if (prefix.empty()) return found;
  for (const auto& [id, g] : groups_) {
    if (found.size() >= limit) break;
    if (g.type != "channel" || g.access != "public" || g.e2e) continue;
    std::string name = g.name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.rfind(prefix, 0) == 0) found.push_back(info(id, g, user));
  }
  return found;
}

void GroupRoutes::fileMessage(const RouteContext& ctx, const std::string& room,
                              const std::string& kind, const std::string& fileId,
                              const json& body) {
  std::string error;
  Group* g = memberOf(room, ctx.user, error);
  if (g == nullptr) return;
  if (g->type == "channel" && !manages(g->members[ctx.user])) return;
  const uint64_t seq = seq_.next();
  const json header = {{"message_id", fileId}, {"sequence", seq}, {"ts", nowMillis()},
                       {"from", ctx.user},     {"to", room},      {"kind", kind}};
  std::string stored = header.dump() + '\x1e' + body.dump();
  g->log.push_back(Stored{seq, stored});
  fanOut(ctx, *g, stored, false);
}

void GroupRoutes::typing(const RouteContext& ctx, std::string_view payload) {
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return;
  std::string error;
  const std::string room = req.value("room_id", "");
  Group* g = memberOf(room, ctx.user, error);
  if (g == nullptr) return;
  const std::string out =
      json{{"room_id", room}, {"from", ctx.user}, {"state", req.value("state", "")}}.dump();
  for (const auto& [member, role] : g->members) {
    if (member == ctx.user || (showsActivityTo && !showsActivityTo(ctx.user, member))) continue;
    ctx.sendTo(member, kGroupTyping, out);
  }
}

}  // namespace kandro::testing
