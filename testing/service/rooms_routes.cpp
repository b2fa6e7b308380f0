#include "testing/service/rooms_routes.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "internal/json/json_reader.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kReceipt = 14, kJoin = 17, kLeave = 18, kList = 19, kUpdate = 20,
                   kRoomMessage = 21, kTyping = 23, kSearch = 25, kCreate = 31, kMeta = 32,
                   kKick = 33, kRole = 34, kDelete = 35, kDeleted = 36;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool validRole(const std::string& r) { return r == "admin" || r == "member"; }

}  // namespace

bool RoomsRoutes::onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload) {
  if (type == kRoomMessage) return roomMessage(ctx, payload);
  if (type == kList) {
    list(ctx);
    return true;
  }
  static const std::set<uint16_t> mine = {kJoin, kLeave, kTyping, kSearch, kCreate,
                                          kMeta, kKick,  kRole,   kDelete};
  if (mine.count(type) == 0) return false;
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return type != kTyping;
  const std::string id = req.value("room_id", "");
  switch (type) {
    case kTyping:
      return roomTyping(ctx, req);
    case kSearch:
      search(ctx, req);
      break;
    case kCreate:
      create(ctx, req);
      break;
    case kJoin:
      join(ctx, id);
      break;
    case kLeave:
      leave(ctx, id);
      break;
    case kMeta:
      updateMeta(ctx, req);
      break;
    case kKick:
      kick(ctx, req);
      break;
    case kRole:
      changeRole(ctx, req);
      break;
    case kDelete:
      remove(ctx, id);
      break;
  }
  return true;
}

void RoomsRoutes::announce(const RouteContext& ctx, const Room& room, const json& update,
                           const std::string& extra) {
  const std::string text = update.dump();
  for (const auto& [member, role] : room.members) ctx.sendTo(member, kUpdate, text);
  if (!extra.empty() && room.members.count(extra) == 0) ctx.sendTo(extra, kUpdate, text);
}

RoomsRoutes::Room* RoomsRoutes::managed(const RouteContext& ctx, uint16_t type,
                                        const std::string& id, bool ownerOnly) {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) {
    ctx.error(type, "room not found");
    return nullptr;
  }
  auto m = it->second.members.find(ctx.user);
  const std::string role = m == it->second.members.end() ? "" : m->second;
  if (role != "owner" && (ownerOnly || role != "admin")) {
    ctx.error(type, "not allowed");
    return nullptr;
  }
  return &it->second;
}

void RoomsRoutes::create(const RouteContext& ctx, const json& req) {
  const std::string id = req.value("room_id", "");
  if (id.empty() || rooms_.count(id) > 0 || rooms_.size() >= kMaxRooms) {
    ctx.error(kCreate, id.empty() ? "room id missing" : "room cannot be created");
    return;
  }
  Room& room = rooms_[id];
  room.name = req.value("name", "");
  room.desc = req.value("desc", "");
  room.type = req.value("type", "");
  room.members[ctx.user] = "owner";
  announce(ctx, room,
           {{"room_id", id}, {"event", "created"}, {"name", room.name}, {"desc", room.desc}});
}

void RoomsRoutes::list(const RouteContext& ctx) {
  json rooms = json::array();
  for (const auto& [id, room] : rooms_) {
    auto m = room.members.find(ctx.user);
    if (m == room.members.end()) continue;
    rooms.push_back({{"room_id", id},
                     {"name", room.name},
                     {"desc", room.desc},
                     {"type", room.type},
                     {"role", m->second},
                     {"members", room.members.size()}});
  }
  ctx.reply(kList, json{{"rooms", rooms}}.dump());
}

void RoomsRoutes::join(const RouteContext& ctx, const std::string& id) {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) return ctx.error(kJoin, "room not found");
  if (it->second.members.count(ctx.user) == 0) it->second.members[ctx.user] = "member";
  announce(ctx, it->second, {{"room_id", id}, {"event", "joined"}, {"user_id", ctx.user}});
}

void RoomsRoutes::leave(const RouteContext& ctx, const std::string& id) {
  auto it = rooms_.find(id);
  if (it == rooms_.end() || it->second.members.count(ctx.user) == 0) {
    return ctx.error(kLeave, "not a member");
  }
  it->second.members.erase(ctx.user);
  announce(ctx, it->second, {{"room_id", id}, {"event", "left"}, {"user_id", ctx.user}}, ctx.user);
}

void RoomsRoutes::updateMeta(const RouteContext& ctx, const json& req) {
  Room* room = managed(ctx, kMeta, req.value("room_id", ""), false);
  if (room == nullptr) return;
  json update = {{"room_id", req.value("room_id", "")}, {"event", "meta"}};
  if (req.contains("name")) update["name"] = room->name = req.value("name", "");
  if (req.contains("desc")) update["desc"] = room->desc = req.value("desc", "");
  announce(ctx, *room, update);
}

void RoomsRoutes::kick(const RouteContext& ctx, const json& req) {
  const std::string id = req.value("room_id", ""), who = req.value("user_id", "");
  Room* room = managed(ctx, kKick, id, false);
  if (room == nullptr) return;
  auto m = room->members.find(who);
  if (m == room->members.end() || m->second == "owner") return ctx.error(kKick, "not allowed");
  room->members.erase(m);
  json update = {{"room_id", id}, {"event", "kicked"}, {"user_id", who}};
  if (auto reason = req.value("reason", ""); !reason.empty()) update["reason"] = reason;
  announce(ctx, *room, update, who);
}

void RoomsRoutes::changeRole(const RouteContext& ctx, const json& req) {
  const std::string id = req.value("room_id", ""), who = req.value("user_id", "");
  const std::string role = req.value("new_role", "");
  Room* room = managed(ctx, kRole, id, true);
  if (room == nullptr) return;
  auto m = room->members.find(who);
  if (m == room->members.end() || m->second == "owner" || !validRole(role)) {
    return ctx.error(kRole, "not allowed");
  }
  m->second = role;
  announce(ctx, *room, {{"room_id", id}, {"event", "role"}, {"user_id", who}, {"role", role}});
}

void RoomsRoutes::remove(const RouteContext& ctx, const std::string& id) {
  Room* room = managed(ctx, kDelete, id, true);
  if (room == nullptr) return;
  const std::string text = json{{"room_id", id}}.dump();
  for (const auto& [member, role] : room->members) ctx.sendTo(member, kDeleted, text);
  rooms_.erase(id);
}

bool RoomsRoutes::roomMessage(const RouteContext& ctx, std::string_view payload) {
  const size_t sep = payload.find('\x1e');
  json header = kandro::json::parse(payload.substr(0, sep)).value_or(json());
  if (!header.is_object()) return false;
  auto it = rooms_.find(header.value("to", ""));
  if (it == rooms_.end()) return false;  // not a room of this service
  json receipt = {{"message_id", header.value("message_id", "")}, {"ts", nowMillis()}};
  if (it->second.members.count(ctx.user) == 0) {
    receipt["status"] = 128;
    receipt["error"] = "not a member";
    ctx.reply(kReceipt, receipt.dump());
    return true;
  }
  header["from"] = ctx.user;
  header["sequence"] = nextSeq_++;
  std::string forwarded = header.dump();
  if (sep != std::string_view::npos) forwarded.append(payload.substr(sep));
  for (const auto& [member, role] : it->second.members) {
    if (member != ctx.user) ctx.sendTo(member, kRoomMessage, forwarded, 0x04);
  }
  ctx.reply(kReceipt, receipt.dump());
  return true;
}

bool RoomsRoutes::roomTyping(const RouteContext& ctx, const json& req) {
  if (!req.contains("room_id")) return false;  // direct typing belongs to the presence
  auto it = rooms_.find(req.value("room_id", ""));
  if (it == rooms_.end() || it->second.members.count(ctx.user) == 0) return true;
  const std::string text =
      json{{"room_id", it->first}, {"user_id", ctx.user}, {"typing", req.value("typing", false)}}
          .dump();
  for (const auto& [member, role] : it->second.members) {
    if (member == ctx.user || (showsActivityTo && !showsActivityTo(ctx.user, member))) continue;
    ctx.sendTo(member, kTyping, text);
  }
  return true;
}

void RoomsRoutes::search(const RouteContext& ctx, const json& req) {
  const std::string prefix = lower(req.value("prefix", ""));
  std::set<std::string> found;
  auto consider = [&](const std::string& user) {
    if (user.empty() || user == ctx.user) return;
    if (!prefix.empty() && lower(user).rfind(prefix, 0) == 0) found.insert(user);
  };
  for (const auto& r : ctx.records) consider(r.user);
  for (const auto& name : ctx.identity.accountNames()) consider(name);
  json matches = json::array();
  for (const auto& u : found) {
    if (matches.size() >= kMaxSearchResults) break;
    matches.push_back(u);
  }
  json channels = findChannels ? findChannels(ctx.user, prefix) : json::array();
  ctx.reply(kSearch, json{{"matches", matches}, {"channels", std::move(channels)}}.dump());
}

}  // namespace kandro::testing
