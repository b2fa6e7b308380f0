#include "sdk/client/keys/link_message.h"

#include <nlohmann/json.hpp>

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
  try {
    const auto j = nlohmann::json::parse(text);
    if (!j.is_object()) return e2ee::ErrMalformed;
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
