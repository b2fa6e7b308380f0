#include "testing/service/call_routes.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

std::string member(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                : std::string();
}

// The room's media into the other instance of a shared call.
class PeerRelay final : public Session {
 public:
  PeerRelay(ServiceCore& peer, std::string room) : peer_(peer), room_(std::move(room)) {}
  uint64_t id() const override { return 0; }
  void sendFrame(std::vector<uint8_t> encoded) override {
    peer_.relayFromPeer(room_, std::move(encoded));
  }

 private:
  ServiceCore& peer_;
  const std::string room_;
};

}  // namespace

void CallRoutes::toUser(const std::string& user, std::vector<uint8_t> encoded,
                        const std::vector<ConnectionRecord>& records,
                        std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out) {
  for (const auto& r : records) {
    if (r.user != user || r.closed || r.mediaOnly) continue;
    if (auto s = sessions[r.id].lock()) out.emplace_back(s, encoded);
  }
}

bool CallRoutes::onFrame(ConnectionRecord& from, std::span<const uint8_t> encoded, uint16_t type,
                         uint8_t flags, uint32_t streamId, std::string_view payload,
                         const std::vector<ConnectionRecord>& records,
                         std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out,
                         std::vector<std::vector<uint8_t>>& replies) {
  switch (type) {
    case 10:
      if (!from.mediaOnly) return false;
      replies.push_back(encodeFrame(type, flags, streamId, ""));
      return true;
    case 68: {
      const auto j = kandro::json::parse(payload).value_or(json());
      if (!j.is_object() || !j.contains("room_id") || !j["room_id"].is_string()) return true;
      streams_[streamId] = Joined{j["room_id"].get<std::string>(), from.id};
      return true;
    }
    case 74:
    case 75: {
      auto it = streams_.find(streamId);
      if (it == streams_.end()) return true;
      if (losesMedia && losesMedia()) return true;
      if (type == 75 && losesVideo && payload.size() >= 4) {
        const uint32_t seq = static_cast<uint32_t>(static_cast<uint8_t>(payload[0])) << 24 |
                             static_cast<uint32_t>(static_cast<uint8_t>(payload[1])) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(payload[2])) << 8 |
                             static_cast<uint8_t>(payload[3]);
        if (losesVideo(streamId, seq)) return true;
      }
      if (keepsRelayed)
        relayed_.push_back(ReceivedFrame{type, flags, streamId, std::string(payload)});
      for (const auto& [stream, joined] : streams_) {
        if (stream == streamId || joined.room != it->second.room) continue;
        if (auto target = sessions[joined.session].lock()) {
          out.emplace_back(target, std::vector<uint8_t>(encoded.begin(), encoded.end()));
        }
      }
      if (auto bridge = bridges_.find(it->second.room); bridge != bridges_.end()) {
        out.emplace_back(bridge->second, std::vector<uint8_t>(encoded.begin(), encoded.end()));
      }
      return true;
    }
    case 78:
    case 79: {
      const std::string_view head =
          payload.substr(0, type == 79 ? payload.find('\x1e') : payload.npos);
      const auto j = kandro::json::parse(head).value_or(json());
      if (!j.is_object() || !j.contains("stream_id") || !j["stream_id"].is_number_unsigned()) {
        return true;
      }
      const auto named = streams_.find(j["stream_id"].get<uint32_t>());
      std::shared_ptr<Session> sender;
      if (named != streams_.end() && named->second.session != from.id) {
        sender = sessions[named->second.session].lock();
      }
      if (sender) {
        out.emplace_back(sender, std::vector<uint8_t>(encoded.begin(), encoded.end()));
      } else if (type == 78) {
        json back = j;
        back["unanswered"] = true;
        replies.push_back(encodeFrame(type, flags, streamId, back.dump()));
      }
      return true;
    }
    default:
      return onSignal(from, type, streamId, payload, records, sessions, out, replies);
  }
}

bool CallRoutes::onSignal(ConnectionRecord& from, uint16_t type, uint32_t streamId,
                          std::string_view payload, const std::vector<ConnectionRecord>& records,
                          std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out,
                          std::vector<std::vector<uint8_t>>& replies) {
  const auto j =
      kandro::json::parse(payload.empty() ? std::string_view("{}") : payload).value_or(json());
  const std::string callID = member(j, "call_id");
  auto call = calls_.find(callID);
  switch (type) {
    case 64: {
      const std::string callee = member(j, "callee_id");
      const std::string room = member(j, "room_id");
      if (callee.empty() || room.empty()) return true;
      const std::string id = "call-" + std::to_string(++nextCall_);
      calls_[id] = Call{from.user, callee, room};
      if (rings) rings(id);
      json invite = {{"call_id", id},
                     {"caller_id", from.user},
                     {"room_id", room},
                     {"kind", member(j, "kind")}};
      if (j.value("e2e", false)) invite["e2e"] = true;
      if (!blocks || !blocks(callee, from.user)) {
        const size_t before = out.size();
        toUser(callee, encodeFrame(64, 0, 0, invite.dump()), records, sessions, out);
        if (out.size() == before) calls_[id].unreachedInvite = invite.dump();
      }
      replies.push_back(encodeFrame(65, 0, 0, json{{"call_id", id}, {"room_id", room}}.dump()));
      return true;
    }
    case 1: {
      // An answer: only the callee's, only while the call rings (or, for a
      // call taken over from another instance, the answer sent here again).
      if (call == calls_.end() || call->second.callee != from.user) return true;
      if (call->second.state == "redirected") {
        call->second.state = "answered";
        streams_[streamId] = Joined{call->second.room, from.id};
        return true;
      }
      if (call->second.state != "ringing") return true;
      call->second.state = "answered";
      const json ids = {{"call_id", callID}, {"room_id", call->second.room}};
      toUser(call->second.caller, encodeFrame(67, 0, 0, ids.dump()), records, sessions, out);
      const json elsewhere = {{"call_id", callID}, {"reason", "answered_elsewhere"}};
      toUser(call->second.callee, encodeFrame(70, 0, streamId, elsewhere.dump()), records, sessions,
             out);
      if (!redirect(callID, call->second, streamId, replies)) {
        streams_[streamId] = Joined{call->second.room, from.id};
      }
      return true;
    }
    case 2: {
      auto stream = streams_.find(streamId);
      if (stream == streams_.end()) return true;
      const std::string room = stream->second.room;
      for (auto& [id, c] : calls_) {
        if (c.room != room || c.state == "ended") continue;
        c.state = "ended";
        const json ids = {{"call_id", id}, {"room_id", room}};
        for (const auto* user : {&c.caller, &c.callee}) {
          toUser(*user, encodeFrame(71, 0, streamId, ids.dump()), records, sessions, out);
        }
      }
      std::erase_if(streams_, [&](const auto& e) { return e.second.room == room; });
      bridges_.erase(room);
      return true;
    }
    case 70: {
      if (call == calls_.end() || !end(call->second, member(j, "reason"))) return true;
      const std::string& other =
          from.user == call->second.caller ? call->second.callee : call->second.caller;
      const json cancel = {{"call_id", callID}, {"reason", member(j, "reason")}};
      toUser(other, encodeFrame(70, 0, 0, cancel.dump()), records, sessions, out);
      return true;
    }
    case 76: {
      const std::string state = call == calls_.end() ? "unknown" : call->second.state;
      replies.push_back(encodeFrame(77, 0, 0, json{{"call_id", callID}, {"state", state}}.dump()));
      return true;
    }
    default:
      return false;
  }
}

bool CallRoutes::redirect(const std::string& callID, const Call& call, uint32_t streamId,
                          std::vector<std::vector<uint8_t>>& replies) {
  auto target = redirectFor ? redirectFor() : std::nullopt;
  if (!target) return false;
  const json endpoints = {{"host", target->host},
                          {"ws_port", target->wsPort},
                          {"grpc_port", target->grpcPort},
                          {"quic_port", target->quicPort},
                          {"http3_port", target->h3Port}};
  const json body = {{"call_id", callID}, {"addr", target->addr}, {"endpoints", endpoints}};
  replies.push_back(encodeFrame(69, 0, streamId, body.dump()));
  ServiceCore* owner = target->owner;
  if (owner == nullptr || owner == &home_) return false;
  bridges_[call.room] = std::make_shared<PeerRelay>(*owner, call.room);
  later_.push_back([owner, &home = home_, callID, call] {
    owner->adoptCall(callID, call.room, call.caller, call.callee, home);
  });
  return true;
}

void CallRoutes::adopt(const std::string& callID, const std::string& room,
                       const std::string& caller, const std::string& callee, ServiceCore& from) {
  calls_[callID] = Call{caller, callee, room, "redirected"};
  bridges_[room] = std::make_shared<PeerRelay>(from, room);
}

void CallRoutes::relayFromPeer(const std::string& room, std::span<const uint8_t> encoded,
                               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out) {
  for (const auto& [stream, joined] : streams_) {
    if (joined.room != room) continue;
    if (auto target = sessions[joined.session].lock()) {
      out.emplace_back(target, std::vector<uint8_t>(encoded.begin(), encoded.end()));
    }
  }
}

bool CallRoutes::timeOut(const std::string& callID, const std::vector<ConnectionRecord>& records,
                         std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out) {
  auto call = calls_.find(callID);
  if (call == calls_.end()) return false;
  end(call->second, "timeout");
  const json ids = {{"call_id", callID}};
  for (const auto* user : {&call->second.caller, &call->second.callee}) {
    toUser(*user, encodeFrame(72, 0, 0, ids.dump()), records, sessions, out);
  }
  return true;
}

void CallRoutes::timeOutUnanswered(const std::string& callID,
                                   const std::vector<ConnectionRecord>& records,
                                   std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out) {
  auto call = calls_.find(callID);
  if (call == calls_.end() || call->second.state != "ringing") return;
  timeOut(callID, records, sessions, out);
}

bool CallRoutes::end(Call& call, const std::string& reason) {
  if (call.state == "ended") return false;
  call.state = "ended";
  call.endReason = reason;
  return true;
}

void CallRoutes::signedIn(const std::string& user, std::vector<std::vector<uint8_t>>& replies) {
  for (auto& [id, call] : calls_) {
    if (call.callee != user || call.unreachedInvite.empty()) continue;
    replies.push_back(encodeFrame(64, 0, 0, std::exchange(call.unreachedInvite, {})));
    if (call.state == "ended") {
      const json cancel = {{"call_id", id}, {"reason", call.endReason}};
      replies.push_back(encodeFrame(70, 0, 0, cancel.dump()));
    }
  }
}

}  // namespace kandro::testing
