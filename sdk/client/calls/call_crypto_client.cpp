// The client's wiring of the key manager's call-key hooks to the call part.
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

void Client::wireE2EECalls(KeysWiring& w) {
  w.onPeerRecord = [this](const std::string& user) { calls_.resealCallKeys(user); };
  w.onCallKey = [this](const frame::MessageHeader& header, std::span<const uint8_t> body) {
    calls_.takeCallKey(header, body);
  };
}

}  // namespace kandro::client
