#include "testing/service/presence_routes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kPresence = 22, kTyping = 23;

}  // namespace

bool PresenceRoutes::isOnline(const std::vector<ConnectionRecord>& records,
                              const std::string& user) {
  return std::any_of(records.begin(), records.end(), [&](const ConnectionRecord& r) {
    return r.user == user && !r.closed && !r.sessionEnded && !r.mediaOnly;
  });
}

bool PresenceRoutes::showsActivityTo(const std::string& user, const std::string& viewer) const {
  if (hidesActivity && hidesActivity(user)) return false;
  return !(blocks && blocks(user, viewer));
}

std::string PresenceRoutes::stateFor(const std::vector<ConnectionRecord>& records,
                                     const std::string& user, const std::string& viewer) const {
  json state = {{"user_id", user}};
  if (!showsActivityTo(user, viewer)) return state.dump();
  if (isOnline(records, user)) {
    state["online"] = true;
    state["last_seen"] = nowMillis();
    return state.dump();
  }
  int64_t lastSeen = lastSeenOf ? lastSeenOf(user) : 0;
  for (const auto& r : records) {
    if (r.user == user) lastSeen = std::max(lastSeen, r.closedAtMs);
  }
  if (lastSeen > 0) state["last_seen"] = lastSeen;
  return state.dump();
}

std::set<std::string> PresenceRoutes::lookersAt(const std::string& user) const {
  std::set<std::string> out = audienceOf ? audienceOf(user) : std::set<std::string>();
  if (auto it = askers_.find(user); it != askers_.end())
    out.insert(it->second.begin(), it->second.end());
  out.erase(user);
  return out;
}

void PresenceRoutes::onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload) {
  if (type == kTyping) return typing(ctx, payload);
  const json j = kandro::json::parse(payload).value_or(json());
  // Only queries are answered; the app-state announcements need nothing.
  if (!j.is_object() || !j.contains("query") || !j["query"].is_string()) return;
  const std::string who = j["query"].get<std::string>();
  if (!who.empty() && who != ctx.user) askers_[who].insert(ctx.user);
  ctx.reply(kPresence, stateFor(ctx.records, who, ctx.user));
}

void PresenceRoutes::typing(const RouteContext& ctx, std::string_view payload) {
  json j = kandro::json::parse(payload).value_or(json());
  if (!j.is_object()) return;
  const std::string to = j.value("to", "");
  // A peer who blocked the typist hears nothing of them, as of their
  // messages.
  if (to.empty() || !showsActivityTo(ctx.user, to) || (blocks && blocks(to, ctx.user))) return;
  if (j.value("typing", false)) {
    typingTo_.emplace(ctx.user, to);
  } else {
    typingTo_.erase({ctx.user, to});
  }
  j["user_id"] = ctx.user;
  ctx.sendTo(to, kTyping, j.dump());
}

void PresenceRoutes::stopTyping(const RouteContext& ctx, const std::string& from,
                                const std::string& to) {
  if (typingTo_.erase({from, to}) == 0) return;
  ctx.sendTo(to, kTyping, json{{"to", to}, {"typing", false}, {"user_id", from}}.dump());
}

void PresenceRoutes::connectionsChanged(const RouteContext& ctx, const std::string& user) {
  if (user.empty()) return;
  const bool online = isOnline(ctx.records, user);
  bool& told = announced_[user];
  if (told == online) return;
  told = online;
  for (const std::string& viewer : lookersAt(user)) {
    // Those who may not see the user were told so when that began.
    if (showsActivityTo(user, viewer)) {
      ctx.sendTo(viewer, kPresence, stateFor(ctx.records, user, viewer));
    }
  }
}

void PresenceRoutes::activityShownChanged(const RouteContext& ctx, const std::string& user) {
  for (const std::string& viewer : lookersAt(user)) {
    if (!showsActivityTo(user, viewer)) stopTyping(ctx, user, viewer);
    ctx.sendTo(viewer, kPresence, stateFor(ctx.records, user, viewer));
  }
}

void PresenceRoutes::blockChanged(const RouteContext& ctx, const std::string& owner,
                                  const std::string& other) {
  if (blocks && blocks(owner, other)) {
    stopTyping(ctx, owner, other);
    stopTyping(ctx, other, owner);
  }
  // Only one who looks at the owner hears of it, as of any other change.
  if (lookersAt(owner).count(other) > 0) {
    ctx.sendTo(other, kPresence, stateFor(ctx.records, owner, other));
  }
}

}  // namespace kandro::testing
