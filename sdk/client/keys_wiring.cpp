// The client's wiring of a new key manager to the other parts: the message
// path (sends, deliveries, held sends) and the group part; the call part's
// hooks are wired in call_wiring.cpp.
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

void Client::wireKeys(KeysWiring& w) {
  w.helloSeen = [this] { return session_.server().seen(); };
  w.serverE2EE = [this] { return session_.server().e2ee(); };
  w.sendPlain = [this](const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body) {
    return messages_.sendPlain(target, kind, body).status;
  };
  w.deliver = [this](std::vector<uint8_t> payload) { dispatch_.deliverOpened(std::move(payload)); };
  w.onDecidable = [this] { messages_.flushHeld(); };
  w.onHeldExpired = [this](const std::vector<std::string>& ids) {
    auto cb = hooks_.onE2EESendFailed.get();
    if (!cb) return;
    for (const auto& id : ids) cb(id, ErrUndecided);
  };
  // Held incoming messages are opened first, held sends go out after.
  w.onGroupKeys = [this] {
    groups_.retryGroupHeld();
    groups_.flushAllGroupSends();
  };
  w.onGroupKeysChanged = [this](const std::string& group) { groups_.groupKeysCame(group); };
  w.askGroupState = [this](const std::string& group) { groups_.askGroupState(group); };
  w.onGroupSendsExpired = [this](const std::vector<std::string>& ids) {
    auto cb = hooks_.onE2EESendFailed.get();
    if (!cb) return;
    for (const auto& id : ids) cb(id, ErrNoGroupEpoch);
  };
  w.fetchMembers = [this](const std::string& group) { groups_.fetchGroupMembers(group); };
  w.renewIfOld = [this](const std::string& group) { groups_.renewIfOld(group); };
  w.renewGroups = [this] { groups_.renewAllGroups(); };
  w.askEpoch = [this](const EpochWant& want) { groups_.sendEpochRequest(want); };
  w.onEpochRequest = [this](const frame::MessageHeader& header, std::vector<uint8_t> body) {
    groups_.takeEpochRequest(header, std::move(body));
  };
  wireE2EECalls(w);
}

}  // namespace kandro::client
