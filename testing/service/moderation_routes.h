// The loopback service's push registration (frames 37 to 39) and moderation
// operations (frame 128). Push records are kept per user; a registration
// needs a platform and a token. Moderation: "ban", "unban" and "resolve" are
// for the moderation account only (others are refused with "not a
// moderator"), "report_status" and "appeal" are open to every user, and
// "hold" is taken but never answered (for the client's time limit).
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testing/service/user_routes.h"

namespace kandro::testing {

class ModerationRoutes {
 public:
  explicit ModerationRoutes(std::string moderationAccount)
      : moderator_(std::move(moderationAccount)) {}

  static bool handles(uint16_t type) { return type == 37 || type == 39 || type == 128; }
  void onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload);

 private:
  void push(const RouteContext& ctx, uint16_t type, const nlohmann::json& req);
  void moderate(const RouteContext& ctx, nlohmann::json req);

  std::string moderator_;
  std::map<std::string, nlohmann::json> pushRecords_;  // user -> registration
  std::set<std::string> banned_;
};

}  // namespace kandro::testing
