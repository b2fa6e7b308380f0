#include "testing/service/call_routes.h"

#include <nlohmann/json.hpp>

namespace kandro::testing {

bool CallRoutes::onFrame(
    ConnectionRecord& from, std::span<const uint8_t> encoded, uint16_t type, uint8_t flags,
    uint32_t streamId, std::string_view payload,
    std::map<uint64_t, std::weak_ptr<Session>>& sessions,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
    std::vector<std::vector<uint8_t>>& replies) {
  switch (type) {
    case 10:
      if (!from.mediaOnly) return false;
      replies.push_back(encodeFrame(type, flags, streamId, ""));
      return true;
    case 68: {
      const auto j = nlohmann::json::parse(payload, nullptr, false);
      if (!j.is_object() || !j.contains("room_id") || !j["room_id"].is_string()) return true;
      streams_[streamId] = Joined{j["room_id"].get<std::string>(), from.id};
      return true;
    }
    default: {
      auto it = streams_.find(streamId);
      if (it == streams_.end()) return true;
      relayed_.push_back(ReceivedFrame{type, flags, streamId, std::string(payload)});
      for (const auto& [stream, joined] : streams_) {
        if (stream == streamId || joined.room != it->second.room) continue;
        if (auto target = sessions[joined.session].lock()) {
          out.emplace_back(target, std::vector<uint8_t>(encoded.begin(), encoded.end()));
        }
      }
      return true;
    }
  }
}

}  // namespace kandro::testing
