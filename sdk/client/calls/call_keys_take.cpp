// The peer's call key on its way in: an "e2e_call" message is decoded, checked
// against the sender's verified record and opened with this device's keys,
// then adopted for its call, kept until the call begins, or held back while
// the sender's record is fetched (six looks, 300 ms apart).
#include "pkg/e2ee/json_text.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

void Calls::takeCallKey(const frame::MessageHeader& header, std::span<const uint8_t> body,
                        int rechecks) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  auto packet = e2ee::fromJsonText<e2ee::CallKeyPacket>(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!packet.ok()) return;
  const std::string& from = header.SenderID;
  if (env_.selfID && from == env_.selfID()) return;

  auto opened = keys->callKeys().openCallKey(from, *packet);
  switch (opened.outcome) {
    case ForCalls::CallKeyOutcome::WaitsForRecord:
      env_.logger->info("e2ee: call key waits for the sender's record", {log::str("from", from)});
      retryCallKey(header, {body.begin(), body.end()}, rechecks);
      return;
    case ForCalls::CallKeyOutcome::NotForThisDevice:
      if (!crypto_.keyedBy(packet->Call, from)) {
        env_.logger->info("e2ee: call key not sealed to this device",
                          {log::str("call_id", packet->Call), log::str("from", from)});
      }
      return;
    case ForCalls::CallKeyOutcome::Refused:
      env_.logger->info("e2ee: call key refused",
                        {log::str("from", from), log::err("err", opened.err)});
      return;
    case ForCalls::CallKeyOutcome::Opened:
      break;
  }
  size_t kept = 0;
  switch (crypto_.takeKey(from, *packet, std::move(opened.key), &kept)) {
    case CallKeyTaken::Adopted:
      env_.logger->debug("e2ee: call key taken",
                         {log::str("call_id", packet->Call), log::str("from", from)});
      break;
    case CallKeyTaken::OtherPeer:
      env_.logger->debug("e2ee: call key from another than the call's peer",
                         {log::str("call_id", packet->Call), log::str("from", from)});
      break;
    case CallKeyTaken::KeptEarly:
      env_.logger->debug(
          "e2ee: call key kept until its call begins",
          {log::str("call_id", packet->Call), log::str("from", from), log::uinteger("kept", kept)});
      break;
  }
}

void Calls::retryCallKey(const frame::MessageHeader& header, std::vector<uint8_t> body,
                         int rechecks) {
  // Every take that still finds no record spends one of the six looks, so a
  // packet whose device the record does not list is dropped in bounded time.
  if (rechecks >= kCallKeyRechecks) return;
  (void)env_.timers.schedule(kCallKeyRetry, [this, header, body = std::move(body), rechecks] {
    auto keys = env_.keys ? env_.keys() : nullptr;
    if (!keys) return;
    if (keys->directory().holdsRecordOf(header.SenderID)) {
      takeCallKey(header, body, rechecks + 1);
    } else {
      retryCallKey(header, body, rechecks + 1);
    }
  });
}

}  // namespace kandro::client
