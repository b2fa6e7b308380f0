// The held incoming direct messages: holding one, the copies the key
// manager opens, and the lost marks.
#include "sdk/client/keys/held_messages.h"

#include <algorithm>

namespace kandro::client {

namespace {

bool same(const HeldMessages::Message& m, const std::string& messageID, const std::string& sender) {
  return m.header.MessageID == messageID && m.header.SenderID == sender;
}

}  // namespace

bool HeldMessages::hold(Message m) {
  const bool known = std::any_of(held_.begin(), held_.end(), [&](const Message& h) {
    return same(h, m.header.MessageID, m.header.SenderID);
  });
  if (known || held_.size() >= kMaxHeldMessages) return false;
  held_.push_back(std::move(m));
  return true;
}

bool HeldMessages::holds(const std::string& messageID, const std::string& sender) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Message& m) { return same(m, messageID, sender); });
}

bool HeldMessages::empty() const { return held_.empty(); }

std::vector<std::string> HeldMessages::ids() const {
  std::vector<std::string> ids;
  for (const auto& m : held_) ids.push_back(m.header.MessageID);
  return ids;
}

std::vector<frame::MessageHeader> HeldMessages::headers() const {
  std::vector<frame::MessageHeader> headers;
  for (const auto& m : held_) headers.push_back(m.header);
  return headers;
}

std::vector<HeldMessages::Message> HeldMessages::openedBy(const std::set<std::string>& keys) const {
  std::vector<Message> out;
  for (const auto& m : held_) {
    if (keys.count(m.key) != 0) out.push_back(m);
  }
  return out;
}

void HeldMessages::drop(const std::vector<std::pair<std::string, std::string>>& opened) {
  if (opened.empty()) return;
  std::erase_if(held_, [&](const Message& m) {
    return std::any_of(opened.begin(), opened.end(),
                       [&](const auto& o) { return same(m, o.first, o.second); });
  });
}

std::vector<std::string> HeldMessages::markLost(const std::string& user,
                                                const e2ee::Record& record) {
  std::vector<std::string> ids;
  for (auto& m : held_) {
    if (m.lost || m.header.SenderID != user || m.device.empty()) continue;
    if (record.Device(m.device) != nullptr) continue;
    m.lost = true;
    ids.push_back(m.header.MessageID);
  }
  return ids;
}

}  // namespace kandro::client
