#include "sdk/client/keys/link_message.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"

namespace kandro::client {

std::string encodeLinkMessage(const LinkMessage& m) {
  nlohmann::ordered_json j;
  j["t"] = m.Type;
  if (!m.Device.empty()) j["d"] = m.Device;
  if (!m.KEM.empty()) j["kem"] = m.KEM;
  if (!m.Sig.empty()) j["sig"] = m.Sig;
  if (m.Packet) j["packet"] = *m.Packet;
  return j.dump();
}

Result<LinkMessage> decodeLinkMessage(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed || !parsed->is_object()) return e2ee::ErrMalformed;
  const nlohmann::json& j = *parsed;
  try {
    LinkMessage m;
    j.at("t").get_to(m.Type);
    if (auto it = j.find("d"); it != j.end()) it->get_to(m.Device);
    if (auto it = j.find("kem"); it != j.end()) it->get_to(m.KEM);
    if (auto it = j.find("sig"); it != j.end()) it->get_to(m.Sig);
    if (auto it = j.find("packet"); it != j.end() && !it->is_null()) {
      m.Packet = it->get<e2ee::LinkPacket>();
    }
    return m;
  } catch (const nlohmann::json::exception&) {
    return e2ee::ErrMalformed;
  }
}

}  // namespace kandro::client
