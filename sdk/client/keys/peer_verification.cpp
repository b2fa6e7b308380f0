// Peer verification runs (see peer_verification.h).
#include "sdk/client/keys/peer_verification.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/safety_code.h"
#include "sdk/client/keys/async_calls.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_identity.h"

namespace kandro::client {

namespace log = kandro::logger;

struct PeerVerification::Run {
  std::string peer;
  bool starter = false;
  bool accepted = false;
  std::optional<e2ee::SASKey> priv;
  e2ee::SASRun run;
  e2ee::Bytes commit;
  e2ee::SecretBytes okm;
  bool said = false;
  e2ee::Bytes peerMac;
  concurrency::TimerQueue::TimerId timer = 0;

  const e2ee::Bytes& peerDevice() const { return starter ? run.DeviceB : run.DeviceA; }
  const e2ee::Bytes& peerAccount() const { return starter ? run.AccountB : run.AccountA; }
};

namespace {

// One "e2e_verify" body; byte fields are empty when absent.
struct VerifyMessage {
  int64_t v = 0;
  std::string t;
  e2ee::Bytes id, d, c, e, to, m;
};

std::optional<VerifyMessage> parseVerify(std::span<const uint8_t> body) {
  const auto parsed = kandro::json::parse(textOf(body));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& j = *parsed;
  try {
    VerifyMessage msg;
    msg.v = j.at("v").get<int64_t>();
    msg.t = j.at("t").get<std::string>();
    msg.id = j.at("id").get<e2ee::Bytes>();
    msg.d = j.at("d").get<e2ee::Bytes>();
    for (auto [key, field] : {std::pair{"c", &msg.c}, std::pair{"e", &msg.e},
                              std::pair{"to", &msg.to}, std::pair{"m", &msg.m}}) {
      if (auto it = j.find(key); it != j.end()) *field = it->get<e2ee::Bytes>();
    }
    return msg;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::vector<e2ee::SASPiece> piecesOf(std::span<const uint8_t> okm) {
  auto pieces = e2ee::SASPiecesOf(okm);
  if (!pieces.ok()) return {};
  return {pieces->begin(), pieces->end()};
}

}  // namespace

PeerVerification::PeerVerification(std::string user, e2ee::Bytes device, VerifyDirectory& directory,
                                   const KeysQueue& queue, concurrency::TimerQueue& timers,
                                   concurrency::Clock& clock,
                                   std::shared_ptr<logger::Logger> logger, Wiring wiring,
                                   const void* owner)
    : user_(std::move(user)),
      device_(std::move(device)),
      directory_(directory),
      timers_(timers),
      clock_(clock),
      logger_(std::move(logger)),
      wiring_(std::move(wiring)),
      owner_(owner),
      queue_(queue) {}

void PeerVerification::carryOut(Actions a) {
  runCalls(wiring_.async, a.calls);
  if (!a.askPeers.empty()) directory_.askPeers(a.askPeers);
  for (const auto& s : a.sends) {
    if (!wiring_.sendPlain) break;
    if (Status st = wiring_.sendPlain(s.target, "e2e_verify", s.body); !st.ok()) {
      if (logger_) {
        logger_->debug("e2ee: key message not sent",
                       {log::str("kind", "e2e_verify"), log::err(st)});
      }
    }
  }
}

void PeerVerification::trace(std::string_view message,
                             std::initializer_list<logger::Field> fields) {
  if (!logger_) return;
  std::vector<logger::Field> all(fields);
  all.push_back(log::str("km", fmt::format("{}", owner_)));
  logger_->debug(message, all);
}

std::string PeerVerification::heldID(const std::string& peer) const {
  auto it = runs_.find(peer);
  if (it == runs_.end()) return "";
  return fmt::format("{} starter={} accepted={}", it->second->run.ID.String(), it->second->starter,
                     it->second->accepted);
}

void PeerVerification::send(const Run& run, Actions& a, const std::string& type,
                            const e2ee::Bytes& field, const std::string& key,
                            const e2ee::Bytes& to) {
  nlohmann::ordered_json j;
  j["v"] = 1;
  j["t"] = type;
  j["id"] = run.run.ID;
  j["d"] = device_;
  if (!field.empty()) j[key] = field;
  if (!to.empty()) j["to"] = to;
  a.sends.push_back(Send{run.peer, bytesCopy(j.dump())});
}

void PeerVerification::event(const std::string& peer, const e2ee::Bytes& id,
                             const std::string& event, std::vector<e2ee::SASPiece> pieces,
                             Actions& a) {
  if (!wiring_.onVerify) return;
  a.calls.push_back([cb = wiring_.onVerify, peer, id = id.String(), event,
                     pieces = std::move(pieces)] { cb(peer, id, event, pieces); });
}

Result<std::string> PeerVerification::start(const std::string& peer) {
  Actions a;
  std::string idText;
  {
    KeysQueue::Turn turn(queue_);
    const VerifyDirectory::Standing st = directory_.standing(peer);
    if (!st.ready || !st.ownAccount) return ErrNoAccountKey;
    if (peer == user_ || !st.record) return ErrNoPeerKeys;
    if (runs_.count(peer) != 0) return ErrCheckRunning;
    auto key = e2ee::NewSASKey();
    if (!key.ok()) return key.error();
    auto id = e2ee::NewID();
    if (!id.ok()) return id.error();
    auto run = std::make_shared<Run>();
    run->peer = peer;
    run->starter = true;
    run->run.ID = *id;
    run->run.UserA = user_;
    run->run.AccountA = *st.ownAccount;
    run->run.DeviceA = device_;
    run->run.UserB = peer;
    run->run.AccountB = st.record->AccountKey;
    run->run.KeyA = key->Public();
    run->priv = std::move(*key);
    run->timer = timers_.schedule(kVerifyTTL, [this, peer, id = *id] { timedOut(peer, id); });
    runs_[peer] = run;
    idText = id->String();
    trace("e2ee verify run started", {log::str("peer", peer), log::str("id", idText)});
    send(*run, a, "start", e2ee::SASCommit(run->run.ID, run->run.KeyA), "c");
  }
  carryOut(std::move(a));
  return idText;
}

Status PeerVerification::accept(const std::string& peer, const std::string& id) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    auto it = runs_.find(peer);
    if (it == runs_.end() || it->second->run.ID.String() != id || it->second->starter ||
        it->second->accepted) {
      trace("e2ee verify accept found no run",
            {log::str("peer", peer), log::str("id", id), log::str("held", heldID(peer))});
      return ErrNoSuchCheck;
    }
    auto key = e2ee::NewSASKey();
    if (!key.ok()) return key.error();
    Run& run = *it->second;
    run.run.KeyB = key->Public();
    run.priv = std::move(*key);
    run.accepted = true;
    send(run, a, "key", run.run.KeyB, "e");
  }
  carryOut(std::move(a));
  return okStatus();
}

Status PeerVerification::confirm(const std::string& peer, const std::string& id, bool match) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    auto it = runs_.find(peer);
    if (it == runs_.end() || it->second->run.ID.String() != id) return ErrNoSuchCheck;
    std::shared_ptr<Run> run = it->second;
    if (match) {
      if (run->okm.empty() || run->said) return ErrNoSuchCheck;
      auto mac = run->run.Mac(run->okm.span(), user_, device_);
      if (!mac.ok()) return mac.error();
      run->said = true;
      send(*run, a, "mac", *mac, "m");
      settle(*run, a);
    } else {
      send(*run, a, "cancel", {}, "");
      end(peer, run->run.ID, run->okm.empty() ? "cancelled" : "failed", a);
    }
  }
  carryOut(std::move(a));
  return okStatus();
}

bool PeerVerification::pieces(Run& run, const e2ee::Bytes& peerKey, Actions& a) {
  auto secret = run.run.Secret(*run.priv, peerKey);
  if (!secret.ok()) return false;
  auto pieces = piecesOf(secret->span());
  if (pieces.empty()) return false;
  run.okm = std::move(*secret);
  event(run.peer, run.run.ID, "pieces", std::move(pieces), a);
  return true;
}

void PeerVerification::settle(Run& run, Actions& a) {
  if (!run.said || run.peerMac.empty()) return;
  const std::string peer = run.peer;
  const e2ee::Bytes id = run.run.ID;
  if (!run.run.MacOK(run.okm.span(), peer, run.peerDevice(), run.peerMac)) {
    send(run, a, "cancel", {}, "");
    end(peer, id, "failed", a);
    return;
  }
  if (!directory_.markVerified(peer, run.peerAccount())) {
    end(peer, id, "failed", a);
    return;
  }
  end(peer, id, "verified", a);
  if (wiring_.onPeer) a.calls.push_back([cb = wiring_.onPeer, peer] { cb(peer, "verified"); });
}

void PeerVerification::end(const std::string& peer, const e2ee::Bytes& runID,
                           const std::string& event, Actions& a) {
  auto it = runs_.find(peer);
  if (it == runs_.end() || it->second->run.ID != runID) return;
  const std::shared_ptr<Run> run = it->second;
  trace("e2ee verify run ended",
        {log::str("peer", peer), log::str("id", runID.String()), log::str("tell", event)});
  runs_.erase(it);
  held_.erase(peer);
  const auto now = clock_.now();
  std::erase_if(done_, [&](const auto& e) { return now - e.second > 2 * kVerifyTTL; });
  done_[runID.String()] = now;
  if (run->timer != 0) timers_.cancel(run->timer);
  if (!event.empty()) this->event(peer, runID, event, {}, a);
}

void PeerVerification::timedOut(const std::string& peer, const e2ee::Bytes& runID) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    auto it = runs_.find(peer);
    if (it == runs_.end() || it->second->run.ID != runID) return;
    trace("e2ee verify run timed out", {log::str("peer", peer), log::str("id", runID.String())});
    send(*it->second, a, "cancel", {}, "");
    end(peer, runID, "cancelled", a);
  }
  carryOut(std::move(a));
}

void PeerVerification::hold(const frame::MessageHeader& header, std::span<const uint8_t> body,
                            const e2ee::Bytes& id, bool ready, Actions& a) {
  held_[header.SenderID] = Held{header, {body.begin(), body.end()}, id, clock_.now()};
  if (ready) a.askPeers.push_back(header.SenderID);
}

void PeerVerification::retry(const std::string& peer, bool ask) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    retryLocked(peer, ask, a);
  }
  carryOut(std::move(a));
}

void PeerVerification::retryAll() {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    std::vector<std::string> peers;
    for (const auto& [peer, _] : held_) peers.push_back(peer);
    for (const auto& peer : peers) retryLocked(peer, true, a);
  }
  carryOut(std::move(a));
}

Result<std::string> PeerVerification::safetyCode(const std::string& peer) {
  const VerifyDirectory::StoredKeys keys = directory_.storedKeys(peer);
  if (!keys.heldAccount || !keys.ready) return ErrNoAccountKey;
  if (!keys.recordAccount) return ErrNoPeerKeys;
  // 10,400 hash rounds: run with the keys copied, off every lock.
  return e2ee::SafetyCode(user_, *keys.heldAccount, peer, *keys.recordAccount);
}

bool PeerVerification::verified(const std::string& peer) {
  const VerifyDirectory::StoredKeys keys = directory_.storedKeys(peer);
  return keys.recordAccount && !keys.verified.empty() && keys.verified == *keys.recordAccount;
}

void PeerVerification::retryLocked(const std::string& peer, bool ask, Actions& a) {
  auto it = held_.find(peer);
  if (it == held_.end()) return;
  Held held = std::move(it->second);
  held_.erase(it);
  if (clock_.now() - held.at > kVerifyTTL) return;
  Actions again;
  take(held.header, held.body, again);
  if (ask) a.askPeers.insert(a.askPeers.end(), again.askPeers.begin(), again.askPeers.end());
  for (auto& s : again.sends) a.sends.push_back(std::move(s));
  for (auto& c : again.calls) a.calls.push_back(std::move(c));
}

void PeerVerification::incoming(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    take(header, body, a);
  }
  carryOut(std::move(a));
}

void PeerVerification::take(const frame::MessageHeader& header, std::span<const uint8_t> body,
                            Actions& a) {
  auto msg = parseVerify(body);
  if (!msg || msg->v != 1 || msg->id.size() != e2ee::kSasIdSize || msg->d.size() != kDeviceIdSize) {
    return;
  }
  const std::string idText = msg->id.String();

  if (header.SenderID == user_) {
    // A copy of what another device of this user sent: when it answered an
    // offer still waiting here, the offer is taken elsewhere.
    auto it = runs_.find(header.TargetID);
    if (it != runs_.end() && !it->second->starter && !it->second->accepted && msg->t == "key" &&
        it->second->run.ID == msg->id) {
      end(header.TargetID, msg->id, "cancelled", a);
    }
    return;
  }
  const std::string& sender = header.SenderID;
  std::shared_ptr<Run> run;
  if (auto it = runs_.find(sender); it != runs_.end()) run = it->second;

  if (msg->t == "start") {
    const int64_t nowMs = clock_.unixNanos() / 1'000'000;
    trace("e2ee verify start received",
          {log::str("peer", sender), log::str("id", idText),
           log::str("message_id", header.MessageID), log::integer("seq", header.Sequence),
           log::integer("age_ms", nowMs - header.Timestamp), log::str("held", heldID(sender))});
    if (done_.count(idText) != 0 || msg->c.size() != 32 || (run && run->run.ID == msg->id)) {
      return;
    }
    if (header.Timestamp > 0) {
      if (auto n = newest_.find(sender); n != newest_.end() && n->second > header.Timestamp) {
        trace("e2ee verify older start ignored",
              {log::str("peer", sender), log::str("id", idText)});
        return;
      }
      newest_[sender] = header.Timestamp;
    }
    if (run) {
      if (run->starter || run->accepted) return;
      trace("e2ee verify offer replaced by a new start",
            {log::str("peer", sender), log::str("old", run->run.ID.String()),
             log::str("new", idText)});
      end(sender, run->run.ID, "cancelled", a);
    }
    const VerifyDirectory::Standing st = directory_.standing(sender);
    if (!st.record || st.record->Device(msg->d) == nullptr || !st.ready || !st.ownAccount) {
      hold(header, body, msg->id, st.ready, a);
      return;
    }
    auto fresh = std::make_shared<Run>();
    fresh->peer = sender;
    fresh->run.ID = msg->id;
    fresh->run.UserA = sender;
    fresh->run.AccountA = st.record->AccountKey;
    fresh->run.DeviceA = msg->d;
    fresh->run.UserB = user_;
    fresh->run.AccountB = *st.ownAccount;
    fresh->run.DeviceB = device_;
    fresh->commit = msg->c;
    fresh->timer =
        timers_.schedule(kVerifyTTL, [this, sender, id = msg->id] { timedOut(sender, id); });
    runs_[sender] = fresh;
    event(sender, msg->id, "incoming", {}, a);
    return;
  }

  if (!run || run->run.ID != msg->id) {
    if (auto h = held_.find(sender); h != held_.end() && h->second.id == msg->id) {
      held_.erase(h);
      done_[idText] = clock_.now();
    }
    return;
  }

  if (msg->t == "key") {
    if (msg->e.size() != e2ee::kSasKeySize || !run->okm.empty()) return;
    if (run->starter) {
      const VerifyDirectory::Standing st = directory_.standing(sender);
      if (!st.record || st.record->Device(msg->d) == nullptr) {
        hold(header, body, msg->id, st.ready, a);
        return;
      }
      run->run.DeviceB = msg->d;
      run->run.KeyB = msg->e;
      send(*run, a, "key", run->run.KeyA, "e", msg->d);
      if (!pieces(*run, msg->e, a)) {
        send(*run, a, "cancel", {}, "");
        end(sender, msg->id, "failed", a);
      }
      return;
    }
    if (msg->d != run->run.DeviceA) return;
    if (!run->accepted || msg->to != device_) {
      end(sender, msg->id, "cancelled", a);  // another device of this user answered
      return;
    }
    run->run.KeyA = msg->e;
    if (e2ee::SASCommit(run->run.ID, msg->e) != run->commit || !pieces(*run, msg->e, a)) {
      send(*run, a, "cancel", {}, "");
      end(sender, msg->id, "failed", a);
    }
  } else if (msg->t == "mac") {
    if (run->okm.empty() || !run->peerMac.empty() || msg->d != run->peerDevice() ||
        msg->m.size() != 32) {
      return;
    }
    run->peerMac = msg->m;
    settle(*run, a);
  } else if (msg->t == "cancel") {
    if (!run->peerDevice().empty() && msg->d != run->peerDevice()) return;
    end(sender, msg->id, run->said ? "failed" : "cancelled", a);
  }
}

}  // namespace kandro::client
