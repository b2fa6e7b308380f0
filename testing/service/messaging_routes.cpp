#include "testing/service/messaging_routes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kData = 3, kReceipt = 14, kDelete = 26, kDeleted = 27, kClear = 28,
                   kCleared = 29, kAvailable = 246;

json parseObject(std::string_view text) {
  json j = kandro::json::parse(text).value_or(json());
  return j.is_object() ? j : json();
}

void sendToUser(const std::string& to, std::vector<uint8_t> bytes,
                const std::vector<ConnectionRecord>& records,
                std::map<uint64_t, std::weak_ptr<Session>>& sessions,
                MessagingRoutes::Forwards& out) {
  for (const auto& r : records) {
    if (r.user != to || r.closed) continue;
    if (auto s = sessions[r.id].lock()) out.emplace_back(s, bytes);
  }
}

}  // namespace

bool MessagingRoutes::reachesBothSides(std::string_view scope) {
  return scope == "for_everyone" || scope == "for_both" || scope == "delete_for_both";
}

void MessagingRoutes::forgetStored(const std::string& recipient, const std::string& sender,
                                   const std::string& messageId) {
  if (messageId.empty()) return;
  if (auto it = inbox_.find(recipient); it != inbox_.end()) {
    std::erase_if(it->second,
                  [&](const Stored& m) { return m.from == sender && m.messageId == messageId; });
  }
  // The recipient's own copy, when the message was theirs.
  if (auto it = sent_.find(recipient); it != sent_.end()) {
    std::erase_if(it->second, [&](const Stored& m) { return m.messageId == messageId; });
  }
}

bool MessagingRoutes::handles(uint16_t type) {
  return type == kData || type == kDelete || type == kClear;
}

void MessagingRoutes::onFrame(const std::string& user, uint64_t connection, uint16_t type,
                              std::string_view payload,
                              const std::vector<ConnectionRecord>& records,
                              std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
                              std::vector<std::vector<uint8_t>>& replies) {
  if (type == kData) {
    if (payload.find('\x1e') == std::string_view::npos) {
      answerHistory(user, payload, replies);
    } else {
      routeDirect(user, payload, records, sessions, out, replies);
    }
    return;
  }
  json j = parseObject(payload);
  if (j.is_null()) return;
  Command c{
      cmdSeq_.next(), type == kDelete ? kDeleted : kCleared, user, j.value("peer_id", ""), "", ""};
  json cmd = {{"command_id", "cmd-" + std::to_string(c.seq)},
              {"sequence", c.seq},
              {"ts", nowMillis()},
              {"actor", user}};
  if (type == kDelete) cmd["message_id"] = j.value("message_id", "");
  const std::string scope = j.value("scope", "");
  cmd["peer_id"] = c.peer;
  cmd["scope"] = scope;
  c.actorPayload = cmd.dump();
  cmd["peer_id"] = c.actor;
  c.peerPayload = cmd.dump();
  c.bothSides = reachesBothSides(scope) && c.peer != c.actor;
  // The actor's other devices follow whatever the scope; the peer only
  // for a scope that names both sides.
  for (const auto& r : records) {
    if (r.user != user || r.closed || r.id == connection) continue;
    if (auto s = sessions[r.id].lock()) {
      out.emplace_back(s, encodeFrame(c.type, 0, 0, c.actorPayload));
    }
  }
  // A deleted message leaves the copies kept for the resync of the sides
  // it was deleted for.
  if (type == kDelete) forgetStored(user, c.peer, j.value("message_id", ""));
  if (c.bothSides) {
    sendToUser(c.peer, encodeFrame(c.type, 0, 0, c.peerPayload), records, sessions, out);
    if (type == kDelete) forgetStored(c.peer, user, j.value("message_id", ""));
  }
  replies.push_back(encodeFrame(c.type, 0, 0, c.actorPayload));
  commands_.push_back(std::move(c));
}

void MessagingRoutes::routeDirect(const std::string& user, std::string_view payload,
                                  const std::vector<ConnectionRecord>& records,
                                  std::map<uint64_t, std::weak_ptr<Session>>& sessions,
                                  Forwards& out, std::vector<std::vector<uint8_t>>& replies) {
  const size_t sep = payload.find('\x1e');
  json header = parseObject(payload.substr(0, sep));
  if (header.is_null()) return;
  const std::string to = header.value("to", "");
  const std::string messageId = header.value("message_id", "");
  if (swallows && swallows(user, header.value("kind", ""))) {
    json receipt = {{"message_id", messageId}, {"ts", nowMillis()}};
    replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
    return;
  }
  if (holdsBack && holdsBack(user, header.value("kind", ""))) {
    held_.push_back(Held{user, header.value("kind", ""), std::string(payload)});
    json receipt = {{"message_id", messageId}, {"ts", nowMillis()}};
    replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
    return;
  }
  if (auto refused = refusal ? refusal(user) : std::nullopt) {
    json receipt = {
        {"message_id", messageId}, {"ts", nowMillis()}, {"status", 128}, {"error", *refused}};
    replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
    return;
  }
  if (knowsUser && !knowsUser(to)) {
    json receipt = {
        {"message_id", messageId}, {"ts", nowMillis()}, {"status", 128}, {"error", "unknown user"}};
    replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
    return;
  }
  Stored m{textSeq_.next(), user, messageId, ""};
  header["from"] = user;
  header["sequence"] = m.seq;
  m.payload = header.dump();
  m.payload.append(payload.substr(sep));
  sendToUser(to, encodeFrame(kData, 0x04, 1, m.payload), records, sessions, out);
  // The sender's other devices (and the sender itself) hear the echo.
  if (to != user) {
    sendToUser(user, encodeFrame(kData, 0x04, 1, m.payload), records, sessions, out);
    // A copy for the resync of the sender's devices: one linked or restored
    // later still catches up on what its user wrote.
    sent_[user].push_back(m);
  }
  inbox_[to].push_back(std::move(m));
  json receipt = {{"message_id", messageId}, {"ts", nowMillis()}};
  replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
}

void MessagingRoutes::answerHistory(const std::string& user, std::string_view payload,
                                    std::vector<std::vector<uint8_t>>& replies) {
  json req = parseObject(payload);
  if (req.is_null() || req.value("type", "") != "history_request") return;
  const json cursors = req.value("cursors", json::object());
  // A cursor of another stream (one from before the service started) counts
  // as no cursor.
  auto cursorSeq = [&](const char* key) -> uint64_t {
    auto c = cursors.is_object() ? cursors.find(key) : cursors.end();
    if (c == cursors.end() || !c->is_object()) return 0;
    if (c->value("stream_created", int64_t{0}) != StreamSequence::streamCreated()) return 0;
    return c->value("seq", uint64_t{0});
  };
  const uint64_t textAfter = cursorSeq("text");
  const uint64_t cmdAfter =
      std::max(cursorSeq("cmd"), req.value("last_received_cmd_seq", uint64_t{0}));
  const uint64_t fileAfter =
      std::max(cursorSeq("file"), req.value("last_received_file_seq", uint64_t{0}));
  json floors = req.value("last_received_seq", json::object());
  if (!floors.is_object()) floors = json::object();

  // What came to the user and what the user sent, by sequence.
  std::vector<const Stored*> stored;
  for (const auto& m : inbox_[user]) stored.push_back(&m);
  for (const auto& m : sent_[user]) stored.push_back(&m);
  std::sort(stored.begin(), stored.end(),
            [](const Stored* a, const Stored* b) { return a->seq < b->seq; });
  std::vector<const Stored*> page;
  size_t remaining = 0;
  for (const Stored* mp : stored) {
    const Stored& m = *mp;
    if (m.seq <= textAfter || m.seq <= floors.value(m.from, uint64_t{0})) continue;
    if (page.size() < pageSize) {
      page.push_back(&m);
    } else {
      ++remaining;
    }
  }
  uint64_t lastText = textAfter;
  for (const Stored* m : page) {
    replies.push_back(encodeFrame(kData, 0x04, 1, m->payload));
    lastText = m->seq;
  }
  uint64_t lastCmd = cmdAfter;
  for (const auto& c : commands_) {
    if (c.seq <= cmdAfter || (c.actor != user && (c.peer != user || !c.bothSides))) continue;
    replies.push_back(encodeFrame(c.type, 0, 0, c.payloadFor(user)));
    lastCmd = c.seq;
  }
  uint64_t lastFile = fileAfter;
  if (fileAnnouncements) {
    for (const auto& [seq, record] : fileAnnouncements(user, fileAfter)) {
      replies.push_back(encodeFrame(kAvailable, 0, 0, record));
      lastFile = std::max(lastFile, seq);
    }
  }
  json acked = json::object();
  auto put = [&](const char* key, uint64_t seq) {
    if (seq > 0) acked[key] = {{"seq", seq}, {"stream_created", StreamSequence::streamCreated()}};
  };
  put("text", lastText);
  put("file", lastFile);
  put("cmd", lastCmd);
  json ack = {{"type", "history_ack"}, {"cursors", acked}, {"more", remaining > 0}};
  replies.push_back(encodeFrame(kData, 0, 0, ack.dump()));
}

size_t MessagingRoutes::releaseHeld(const std::string& user, const std::string& kind,
                                    const std::vector<ConnectionRecord>& records,
                                    std::map<uint64_t, std::weak_ptr<Session>>& sessions,
                                    Forwards& out) {
  std::vector<Held> released;
  std::vector<Held> kept;
  for (auto& m : held_) {
    (m.user == user && m.kind == kind ? released : kept).push_back(std::move(m));
  }
  held_ = std::move(kept);
  std::vector<std::vector<uint8_t>> receipts;  // already sent when they were held
  for (const Held& m : released) routeDirect(m.user, m.payload, records, sessions, out, receipts);
  return released.size();
}

std::vector<uint8_t> MessagingRoutes::lastMessageFor(const std::string& user) const {
  auto it = inbox_.find(user);
  if (it == inbox_.end() || it->second.empty()) return {};
  return encodeFrame(kData, 0x04, 1, it->second.back().payload);
}

}  // namespace kandro::testing

namespace kandro::testing {

std::set<std::string> MessagingRoutes::correspondentsOf(const std::string& user) const {
  std::set<std::string> out;
  for (const auto& [recipient, messages] : inbox_) {
    for (const auto& m : messages) {
      if (recipient == user) out.insert(m.from);
      if (m.from == user) out.insert(recipient);
    }
  }
  out.erase(user);
  return out;
}

void MessagingRoutes::forgetUser(const std::string& user) {
  inbox_.erase(user);
  sent_.erase(user);
}

std::vector<std::string> MessagingRoutes::storedFor(const std::string& user) const {
  std::vector<std::string> out;
  if (auto it = inbox_.find(user); it != inbox_.end()) {
    for (const auto& m : it->second) out.push_back(m.payload);
  }
  return out;
}

std::vector<std::string> ServiceCore::storedMessages(const std::string& user) const {
  std::lock_guard lk(mu_);
  return messaging_->storedFor(user);
}

bool ServiceCore::replayLastMessage(const std::string& user) {
  MessagingRoutes::Forwards out;
  {
    std::lock_guard lk(mu_);
    auto bytes = messaging_->lastMessageFor(user);
    if (bytes.empty()) return false;
    sendToUser(user, std::move(bytes), records_, sessions_, out);
  }
  for (auto& [target, bytes] : out) target->sendFrame(std::move(bytes));
  return !out.empty();
}

size_t ServiceCore::releaseHeld(const std::string& user, const std::string& kind) {
  MessagingRoutes::Forwards out;
  size_t released = 0;
  {
    std::lock_guard lk(mu_);
    // Under the lock: nothing new passes the held messages.
    controls_->stopHoldingBack(user, kind);
    released = messaging_->releaseHeld(user, kind, records_, sessions_, out);
  }
  for (auto& [target, bytes] : out) target->sendFrame(std::move(bytes));
  return released;
}

void ServiceCore::setHistoryPageSize(size_t n) {
  std::lock_guard lk(mu_);
  messaging_->pageSize = n;
}

}  // namespace kandro::testing
