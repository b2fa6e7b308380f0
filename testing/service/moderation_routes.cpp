#include "testing/service/moderation_routes.h"

#include "internal/json/json_reader.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {
constexpr uint16_t kPushRegister = 37, kPushRegistered = 38, kModeration = 128;
}  // namespace

void ModerationRoutes::onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload) {
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return;
  if (type == kModeration) {
    moderate(ctx, std::move(req));
  } else {
    push(ctx, type, req);
  }
}

void ModerationRoutes::push(const RouteContext& ctx, uint16_t type, const json& req) {
  json answer = json::object();
  if (type == kPushRegister) {
    if (req.value("platform", "").empty() || req.value("token", "").empty()) {
      answer["error"] = "platform and token are required";
    } else {
      pushRecords_[ctx.user] = req;
      answer["status"] = "registered";
    }
  } else {
    answer["status"] = pushRecords_.erase(ctx.user) > 0 ? "unregistered" : "not registered";
  }
  ctx.reply(kPushRegistered, answer.dump());
}

void ModerationRoutes::moderate(const RouteContext& ctx, json req) {
  const std::string op = req.value("op", "");
  if (req.value("req_id", "").empty() || op == "hold") return;
  json reply = {{"req_id", req["req_id"]}, {"op", op}};
  for (const char* key : {"user", "room", "post", "report"}) {
    if (req.contains(key)) reply[key] = req[key];
  }
  auto refuse = [&](const std::string& why) { reply["error"] = why; };
  const bool moderator = !moderator_.empty() && ctx.user == moderator_;
  const std::string user = req.value("user", "");
  if (op == "ban" || op == "unban" || op == "resolve") {
    if (!moderator) {
      refuse("not a moderator");
    } else if (op != "resolve" && user.empty()) {
      refuse("no user");
    } else {
      if (op == "ban") banned_.insert(user);
      if (op == "unban") banned_.erase(user);
      reply["ok"] = true;
    }
  } else if (op == "report_status" || op == "appeal") {
    reply["ok"] = true;
    reply["reason"] = banned_.count(user.empty() ? ctx.user : user) > 0 ? "banned" : "received";
  } else {
    refuse("unknown op");
  }
  ctx.reply(kModeration, reply.dump());
}

}  // namespace kandro::testing
