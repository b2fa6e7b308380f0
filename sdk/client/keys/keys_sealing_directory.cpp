// What the direct sealing asks of the key directory: how a direct message
// leaves is decided in keys_outgoing.cpp; here the devices of the records,
// the held key packets and requests waiting for a sender's record, the asks
// for records and the message work run on a task of its own. Each is a
// step of the directory (but inBackground and carryOut, which only hand work on).
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

namespace log = kandro::logger;

bool ForSealing::readyToSeal() {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.state_ == kStateReady && directory_.sig_.has_value();
}

std::optional<e2ee::Device> ForSealing::deviceOrWait(const frame::MessageHeader& header,
                                                     std::span<const uint8_t> body,
                                                     std::span<const uint8_t> device, HeldKind kind,
                                                     std::string_view why, KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  const std::string& sender = header.SenderID;
  const e2ee::Record* rec = d.recordOf(sender);
  if (const e2ee::Device* found = rec ? rec->Device(device) : nullptr) return *found;
  // Kept (up to the bound) until a verified record of the sender arrives.
  d.debug(why, {log::str("from", sender)});
  HeldRequest held{header, {body.begin(), body.end()}};
  if (kind == HeldKind::Packet) {
    d.holds_.packets().holdPacket(std::move(held));
  } else {
    d.holds_.packets().holdRequest(std::move(held));
  }
  if (sender != d.user_) a.askPeers.push_back(sender);
  return std::nullopt;
}

std::optional<e2ee::Device> ForSealing::knownDevice(const std::string& user,
                                                    std::span<const uint8_t> device) {
  KeysQueue::Turn turn(directory_.queue_);
  const e2ee::Record* rec = directory_.recordOf(user);
  const e2ee::Device* d = rec ? rec->Device(device) : nullptr;
  if (!d) return std::nullopt;
  return *d;
}

std::optional<e2ee::Device> ForSealing::groupSender(const std::string& sender,
                                                    std::span<const uint8_t> device,
                                                    KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  const e2ee::Record* rec = d.recordOf(sender);
  if (const e2ee::Device* found = rec ? rec->Device(device) : nullptr) return *found;
  d.holds_.groupSenderMissing();
  d.asking_.peers({sender}, 0, a);
  return std::nullopt;
}

void ForSealing::markLost(const std::string& user, KeysActions& a) {
  KeysQueue::Turn turn(directory_.queue_);
  directory_.holds_.findLost(user, a);
}

void ForSealing::askRecords(const std::vector<std::string>& users, KeysActions& a) {
  KeysQueue::Turn turn(directory_.queue_);
  directory_.asking_.peers(users, 0, a);
}

bool ForSealing::holdMessage(HeldMessages::Message m) {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.held_.hold(std::move(m));
}

bool ForSealing::holdsMessage(const std::string& messageID, const std::string& sender) {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.held_.holds(messageID, sender);
}

std::vector<HeldMessages::Message> ForSealing::heldOpenedBy(const std::set<std::string>& keys) {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.held_.openedBy(keys);
}

void ForSealing::dropHeld(const std::vector<std::pair<std::string, std::string>>& opened) {
  if (opened.empty()) return;
  KeysQueue::Turn turn(directory_.queue_);
  directory_.held_.drop(opened);
}

std::vector<frame::MessageHeader> ForSealing::heldHeaders() {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.held_.headers();
}

bool ForSealing::answeredLately(const std::string& name) {
  KeysQueue::Turn turn(directory_.queue_);
  return directory_.answered_.recent(name);
}

void ForSealing::noteAnswered(const std::string& name) {
  KeysQueue::Turn turn(directory_.queue_);
  directory_.answered_.note(name);
}

void ForSealing::inBackground(KeysActions work, KeysActions& a) {
  directory_.runner_.inBackground(std::move(work), a);
}

void ForSealing::carryOut(KeysActions a) { directory_.runner_.carryOut(std::move(a)); }

}  // namespace kandro::client
