// The call streams this client takes part in: noting one forgets every other
// (one call at a time), forgetting one clears the per-call state and ends its
// encryption when asked, and after a reconnect each call on the main
// connection is joined again.
#include "sdk/client/calls/calls.h"

namespace kandro::client {

namespace log = kandro::logger;

void Calls::noteCallStream(uint32_t wire, const std::string& room, const std::string& callID) {
  if (room.empty()) return;
  for (const auto& leg : legs_.all()) {
    if (leg.stream != wire) forgetCallStreamFor(leg.stream, false);
  }
  legs_.note(wire, room, callID, env_.clock->now());
}

void Calls::forgetCallStreamFor(uint32_t wire, bool endCrypto) {
  const bool hadLeg = legs_.take(wire);
  if (hadLeg && escalations_) escalations_->forgetStream(wire);
  CallEndFigures end = takeCallFigures();
  CallEndSummary sealed;
  if (endCrypto) sealed = crypto_.endStream(wire);
  if (sealed.found) {
    const std::vector<log::Field> fields{log::boolean("sealed", true),
                                         log::uinteger("opened", sealed.opened),
                                         log::uinteger("refused", sealed.refused),
                                         log::uinteger("expired_before_key", sealed.expired),
                                         log::uinteger("dropped_without_key", sealed.unkeyed)};
    if (hadLeg) {
      env_.logger->info("call encryption summary", fields);
    } else {
      env_.logger->debug("call encryption summary", fields);
    }
  }
  if (hadLeg) writeSummaries(end);
}

void Calls::forgetCall(const std::string& callID, uint32_t keptStreamID) {
  if (callID.empty()) return;
  for (const auto& leg : legs_.all()) {
    if (leg.callID != callID) continue;
    if (keptStreamID != 0 && leg.stream == keptStreamID) continue;
    forgetCallStreamFor(leg.stream, true);
  }
}

void Calls::forgetCallRoom(const std::string& roomID) {
  if (roomID.empty()) return;
  for (const auto& leg : legs_.all()) {
    if (leg.roomID == roomID) forgetCallStreamFor(leg.stream, true);
  }
}

void Calls::resumeCalls() {
  for (const auto& leg : legs_.all()) {
    if (leg.callID.empty() || escalations_->mediaTransport(leg.stream)) continue;
    if (Status s = escalations_->sendDirect(joinMediaFrame(leg)); !s.ok()) {
      env_.logger->warn("call not resumed after reconnect",
                        {log::str("call_id", leg.callID), log::err("err", s)});
    } else {
      env_.logger->info("call resumed after reconnect",
                        {log::str("call_id", leg.callID), log::str("room_id", leg.roomID)});
    }
  }
}

}  // namespace kandro::client
