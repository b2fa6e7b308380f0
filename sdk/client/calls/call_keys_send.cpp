// The own call key on its way out: deciding whether a call is encrypted,
// beginning a call's encryption (also for a call answered before its invite
// was noted), and sealing the key to the peer's devices as "e2e_call"
// messages. A device counts as sealed to only once its packet went out; one
// whose packet could not be sealed or sent is tried again 300 ms later.
#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_text.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::vector<CallKeyDevice> callKeyDevicesOf(const std::vector<e2ee::Device>& devices) {
  std::vector<CallKeyDevice> out;
  out.reserve(devices.size());
  for (const auto& d : devices) out.push_back(CallKeyDevice{d.ID, d.KEM});
  return out;
}

std::vector<e2ee::Device> recordDevicesOf(const std::vector<CallKeyDevice>& devices) {
  std::vector<e2ee::Device> out;
  out.reserve(devices.size());
  for (const auto& d : devices) {
    e2ee::Device r;
    r.ID = d.id;
    r.KEM = d.kem;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

bool Calls::encryptsCallTo(const std::string& peer) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return false;
  if (!env_.serverE2EECall || !env_.serverE2EECall()) return false;
  return keys->directory().peerEncryption(peer, false) == "encrypted";
}

void Calls::noteInvite(std::string_view payload) {
  const std::string caller = crypto_.noteInvite(payload);
  if (caller.empty()) return;
  if (auto keys = env_.keys ? env_.keys() : nullptr) keys->callKeys().askAboutCaller(caller);
}

void Calls::noteCallInvite(const std::string& callID, const std::string& callerID, bool e2e) {
  const nlohmann::json invite = {{"call_id", callID}, {"caller_id", callerID}, {"e2e", e2e}};
  std::string payload;
  try {
    payload = invite.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // not valid UTF-8: nothing is noted
  }
  noteInvite(payload);
}

void Calls::lateInviteCrypto(const std::string& callID) {
  auto answer = pendingAnswers_.find(callID);
  if (!answer || crypto_.has(callID)) return;
  auto invite = crypto_.takeInvite(callID);
  if (!invite || !invite->e2e) return;
  startCallCrypto(callID, invite->caller, answer->streamID ^ env_.streamSalt);
}

void Calls::startCallCrypto(const std::string& callID, const std::string& peer, uint32_t ownWire) {
  auto begun = crypto_.begin(callID, peer, ownWire);
  if (!begun.ok()) return;
  if (begun->earlyTaken) {
    env_.logger->debug("e2ee: call key that came early taken", {log::str("call_id", callID)});
  }
  (void)env_.spawn("sendCallKey", [this, callID] { sendCallKey(callID, kCallKeyTries); });
}

void Calls::sendCallKey(const std::string& callID, int tries, int sendTries) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  auto own = crypto_.ownKey(callID);
  if (!own) return;
  auto again = [this, callID](int t, int s) {
    (void)env_.timers.schedule(kCallKeyRetry, [this, callID, t, s] { sendCallKey(callID, t, s); });
  };
  auto record = keys->callKeys().callKeyDevices(own->peer);
  if (!record) {
    if (tries > 1) {
      again(tries - 1, sendTries);
    } else {
      env_.logger->info("e2ee: call key waits for the peer's record",
                        {log::str("call_id", callID)});
    }
    return;
  }
  const auto fresh = crypto_.claimDevices(callID, callKeyDevicesOf(*record));
  if (fresh.empty()) return;
  auto packets = keys->callKeys().sealCallKey(callID, own->peer, recordDevicesOf(fresh),
                                              own->ownWire, own->key.span());
  if (!packets.ok()) {
    env_.logger->warn("e2ee: call key not sealed",
                      {log::str("call_id", callID), log::err("err", packets.error())});
    crypto_.unclaimDevices(callID, fresh);
    if (sendTries > 1) again(1, sendTries - 1);
    return;
  }
  // Packets carry the devices in order, 200 to a packet.
  size_t first = 0;
  bool failed = false;
  for (const auto& p : *packets) {
    const size_t n = p.To.size();
    const std::vector<CallKeyDevice> covered(fresh.begin() + static_cast<ptrdiff_t>(first),
                                             fresh.begin() + static_cast<ptrdiff_t>(first + n));
    first += n;
    const std::string body = e2ee::toJsonText(p);
    const Status sent = env_.sendPlain(
        own->peer, "e2e_call",
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    if (!sent.ok()) {
      env_.logger->debug("e2ee: call key not sent",
                         {log::str("call_id", callID), log::err("err", sent)});
      crypto_.unclaimDevices(callID, covered);
      failed = true;
      continue;
    }
    env_.logger->info(
        "e2ee: call key sent",
        {log::str("call_id", callID), log::str("to", own->peer), log::uinteger("devices", n)});
  }
  if (failed && sendTries > 1) again(1, sendTries - 1);
}

void Calls::resealCallKeys(const std::string& peer) {
  for (const auto& id : crypto_.callsWith(peer)) sendCallKey(id, 1);
}

}  // namespace kandro::client
