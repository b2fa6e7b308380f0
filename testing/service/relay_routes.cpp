#include "testing/service/relay_routes.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

namespace kandro::testing {

bool isRelayFrame(uint16_t type) { return type == 59 || type == 60; }

void relayExternalProtocol(
    const std::string& from, std::span<const uint8_t> encoded, std::string_view payload,
    const std::vector<ConnectionRecord>& records,
    std::map<uint64_t, std::weak_ptr<Session>>& sessions,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out) {
  std::string target;
  auto sep = payload.find('\x1e');
  if (sep == std::string_view::npos) return;  // not an envelope: nothing to relay
  auto header = kandro::json::parse(payload.substr(0, sep)).value_or(nlohmann::json());
  if (!header.is_object()) return;
  if (header.value("mode", "") == "unicast") target = header.value("target_agent_id", "");
  for (const auto& r : records) {
    if (r.closed || r.user.empty() || r.user == from) continue;
    if (!target.empty() && r.user != target) continue;
    auto it = sessions.find(r.id);
    if (it == sessions.end()) continue;
    if (auto s = it->second.lock())
      out.emplace_back(s, std::vector<uint8_t>(encoded.begin(), encoded.end()));
  }
}

}  // namespace kandro::testing
