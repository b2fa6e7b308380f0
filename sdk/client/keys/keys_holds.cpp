// What the key directory holds for records: the held direct sends, the held
// incoming messages no key will come for, and the key packets and requests
// taken again once their sender's record came.
#include "sdk/client/keys/keys_holds.h"

#include <chrono>

#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/key_directory.h"

namespace kandro::client {

namespace log = kandro::logger;

Status Holds::holdSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                       std::string_view reason) {
  directory_.debug("e2ee send held",
                   {log::str("reason", reason), log::str("message_id", header.MessageID),
                    log::str("peer", header.TargetID), log::uinteger("waiting", sends_.size())});
  if (Status s = sends_.hold(header, body); !s.ok()) return s;
  directory_.asking_.armWatch();
  return okStatus();
}

void Holds::decidable(KeysActions& a) {
  if (directory_.wiring_.onDecidable && !sends_.empty()) {
    a.calls.push_back(directory_.wiring_.onDecidable);
  }
}

std::vector<std::string> Holds::heldPeers() {
  std::vector<std::string> users;
  for (auto& u : sends_.targets()) {
    if (u == directory_.user_ || directory_.records_.peer(u)) continue;
    users.push_back(std::move(u));
  }
  return users;
}

void Holds::giveUpHeldSends(KeysActions& a) {
  std::vector<std::string> ids;
  for (const auto& g : sends_.giveUp()) {
    directory_.debug(
        "e2ee send given up",
        {log::str("message_id", g.messageID), log::str("peer", g.peer),
         log::str("state", directory_.state_),
         log::integer("held_ms",
                      std::chrono::duration_cast<std::chrono::milliseconds>(g.held).count())});
    ids.push_back(g.messageID);
  }
  if (!ids.empty() && directory_.wiring_.onHeldExpired) {
    a.calls.push_back([cb = directory_.wiring_.onHeldExpired, ids] { cb(ids); });
  }
}

void Holds::findLost(const std::string& user, KeysActions& a) {
  const e2ee::Record* rec = directory_.recordOf(user);
  if (!rec) return;
  for (auto& id : held_.markLost(user, *rec)) {
    directory_.debug("e2ee: no key will come for a held message", {log::str("id", id)});
    if (directory_.wiring_.onLost) {
      a.calls.push_back([cb = directory_.wiring_.onLost, user, id] { cb(user, id); });
    }
  }
}

void Holds::retryRequests(const std::string& user, KeysActions& a, bool thenLost) {
  const e2ee::Record* rec = directory_.recordOf(user);
  KeysActions::Resume step;
  if (rec) step.packets = waiting_.takePackets(user);
  // Without a record the sender's requests are dropped; with it, those from
  // a device the record does not list.
  step.requests = waiting_.takeRequests(user, [rec](const HeldRequest& r) {
    if (!rec) return false;
    auto req = decodeKeyRequest(textOf(r.body));
    return req.ok() && rec->Device(req->Device) != nullptr;
  });
  if (step.packets.empty() && step.requests.empty()) {
    if (thenLost) findLost(user, a);
    return;
  }
  // A held message a taken packet opens is not lost: the mark waits for them.
  if (thenLost) step.lostOf = user;
  a.resumeHere(std::move(step));
}

}  // namespace kandro::client
