// Peer verification runs: two users compare six pieces derived from a secret
// only their two devices share, and each device stores the other's account
// key as verified once both confirmed and both MACs hold. A run lives in
// memory only, one per peer, at most kVerifyTTL from its creation.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

struct DeviceKeyManager::VerifyRun {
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

void DeviceKeyManager::verifyTrace(std::string_view message,
                                   std::initializer_list<logger::Field> fields) {
  if (!logger_) return;
  std::vector<logger::Field> all(fields);
  all.push_back(log::str("km", fmt::format("{}", static_cast<const void*>(this))));
  logger_->debug(message, all);
}

std::string DeviceKeyManager::verifyHeldID(const std::string& peer) const {
  auto it = verify_.find(peer);
  if (it == verify_.end()) return "";
  return fmt::format("{} starter={} accepted={}", it->second->run.ID.String(), it->second->starter,
                     it->second->accepted);
}

void DeviceKeyManager::verifySend(const VerifyRun& run, KeysActions& a, const std::string& type,
                                  const e2ee::Bytes& field, const std::string& key,
                                  const e2ee::Bytes& to) {
  nlohmann::ordered_json j;
  j["v"] = 1;
  j["t"] = type;
  j["id"] = run.run.ID;
  j["d"] = id_.Device;
  if (!field.empty()) j[key] = field;
  if (!to.empty()) j["to"] = to;
  a.sends.push_back(E2EESend{run.peer, "e2e_verify", bytesCopy(j.dump())});
}

void DeviceKeyManager::verifyEvent(const std::string& peer, const e2ee::Bytes& id,
                                   const std::string& event, std::vector<e2ee::SASPiece> pieces,
                                   KeysActions& a) {
  if (!wiring_.onVerify) return;
  a.calls.push_back([cb = wiring_.onVerify, peer, id = id.String(), event,
                     pieces = std::move(pieces)] { cb(peer, id, event, pieces); });
}

Result<std::string> DeviceKeyManager::verifyStart(const std::string& peer) {
  KeysActions a;
  std::string idText;
  {
    std::lock_guard lk(mu_);
    const e2ee::Record* rec = recordOf(peer);
    if (state_ != kStateReady || !own_) return ErrNoAccountKey;
    if (peer == user_ || rec == nullptr) return ErrNoPeerKeys;
    if (verify_.count(peer) != 0) return ErrCheckRunning;
    auto key = e2ee::NewSASKey();
    if (!key.ok()) return key.error();
    auto id = e2ee::NewID();
    if (!id.ok()) return id.error();
    auto run = std::make_shared<VerifyRun>();
    run->peer = peer;
    run->starter = true;
    run->run.ID = *id;
    run->run.UserA = user_;
    run->run.AccountA = own_->AccountKey;
    run->run.DeviceA = id_.Device;
    run->run.UserB = peer;
    run->run.AccountB = rec->AccountKey;
    run->run.KeyA = key->Public();
    run->priv = std::move(*key);
    run->timer = timers_.schedule(kVerifyTTL, [this, peer, id = *id] { verifyTimedOut(peer, id); });
    verify_[peer] = run;
    idText = id->String();
    verifyTrace("e2ee verify run started", {log::str("peer", peer), log::str("id", idText)});
    verifySend(*run, a, "start", e2ee::SASCommit(run->run.ID, run->run.KeyA), "c");
  }
  run(std::move(a));
  return idText;
}

Status DeviceKeyManager::verifyAccept(const std::string& peer, const std::string& id) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    auto it = verify_.find(peer);
    if (it == verify_.end() || it->second->run.ID.String() != id || it->second->starter ||
        it->second->accepted) {
      verifyTrace("e2ee verify accept found no run", {log::str("peer", peer), log::str("id", id),
                                                      log::str("held", verifyHeldID(peer))});
      return ErrNoSuchCheck;
    }
    auto key = e2ee::NewSASKey();
    if (!key.ok()) return key.error();
    VerifyRun& run = *it->second;
    run.run.KeyB = key->Public();
    run.priv = std::move(*key);
    run.accepted = true;
    verifySend(run, a, "key", run.run.KeyB, "e");
  }
  run(std::move(a));
  return okStatus();
}

Status DeviceKeyManager::verifyConfirm(const std::string& peer, const std::string& id, bool match) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    auto it = verify_.find(peer);
    if (it == verify_.end() || it->second->run.ID.String() != id) return ErrNoSuchCheck;
    std::shared_ptr<VerifyRun> run = it->second;
    if (match) {
      if (run->okm.empty() || run->said) return ErrNoSuchCheck;
      auto mac = run->run.Mac(run->okm.span(), user_, id_.Device);
      if (!mac.ok()) return mac.error();
      run->said = true;
      verifySend(*run, a, "mac", *mac, "m");
      verifySettle(*run, a);
    } else {
      verifySend(*run, a, "cancel", {}, "");
      verifyEnd(peer, run->run.ID, run->okm.empty() ? "cancelled" : "failed", a);
    }
  }
  run(std::move(a));
  return okStatus();
}

bool DeviceKeyManager::peerVerified(const std::string& peer) {
  std::lock_guard lk(mu_);
  auto p = this->peer(peer);
  if (!p || !p->record || p->Verified.empty()) return false;
  return p->Verified == p->record->AccountKey;
}

bool DeviceKeyManager::verifyPieces(VerifyRun& run, const e2ee::Bytes& peerKey, KeysActions& a) {
  auto secret = run.run.Secret(*run.priv, peerKey);
  if (!secret.ok()) return false;
  auto pieces = piecesOf(secret->span());
  if (pieces.empty()) return false;
  run.okm = std::move(*secret);
  verifyEvent(run.peer, run.run.ID, "pieces", std::move(pieces), a);
  return true;
}

void DeviceKeyManager::verifySettle(VerifyRun& run, KeysActions& a) {
  if (!run.said || run.peerMac.empty()) return;
  const std::string peer = run.peer;
  const e2ee::Bytes id = run.run.ID;
  if (!run.run.MacOK(run.okm.span(), peer, run.peerDevice(), run.peerMac)) {
    verifySend(run, a, "cancel", {}, "");
    verifyEnd(peer, id, "failed", a);
    return;
  }
  const e2ee::Bytes account = run.peerAccount();
  auto p = this->peer(peer);
  if (!p || !p->record || p->record->AccountKey != account) {
    verifyEnd(peer, id, "failed", a);
    return;
  }
  auto next = std::make_shared<E2EEPeer>(*p);
  next->Verified = account;
  noteSave(savePeer(peer, next), "peer");
  verifyEnd(peer, id, "verified", a);
  notifyPeer(peer, "verified", a);
}

void DeviceKeyManager::verifyEnd(const std::string& peer, const e2ee::Bytes& runID,
                                 const std::string& event, KeysActions& a) {
  auto it = verify_.find(peer);
  if (it == verify_.end() || it->second->run.ID != runID) return;
  const std::shared_ptr<VerifyRun> run = it->second;
  verifyTrace("e2ee verify run ended",
              {log::str("peer", peer), log::str("id", runID.String()), log::str("tell", event)});
  verify_.erase(it);
  verifyHeld_.erase(peer);
  const auto now = clock_.now();
  std::erase_if(verifyDone_, [&](const auto& e) { return now - e.second > 2 * kVerifyTTL; });
  verifyDone_[runID.String()] = now;
  if (run->timer != 0) timers_.cancel(run->timer);
  if (!event.empty()) verifyEvent(peer, runID, event, {}, a);
}

void DeviceKeyManager::verifyTimedOut(const std::string& peer, const e2ee::Bytes& runID) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    auto it = verify_.find(peer);
    if (it == verify_.end() || it->second->run.ID != runID) return;
    verifyTrace("e2ee verify run timed out",
                {log::str("peer", peer), log::str("id", runID.String())});
    verifySend(*it->second, a, "cancel", {}, "");
    verifyEnd(peer, runID, "cancelled", a);
  }
  run(std::move(a));
}

void DeviceKeyManager::verifyHold(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                  const e2ee::Bytes& id, KeysActions& a) {
  verifyHeld_[header.SenderID] = HeldVerify{header, {body.begin(), body.end()}, id, clock_.now()};
  if (state_ == kStateReady) a.askPeers.push_back(header.SenderID);
}

void DeviceKeyManager::verifyRetry(const std::string& peer, bool ask, KeysActions& a) {
  auto it = verifyHeld_.find(peer);
  if (it == verifyHeld_.end()) return;
  HeldVerify held = std::move(it->second);
  verifyHeld_.erase(it);
  if (clock_.now() - held.at > kVerifyTTL) return;
  KeysActions again;
  verifyIncoming(held.header, held.body, again);
  if (ask && !again.askPeers.empty()) askPeersTry(again.askPeers, 0, a);
  for (auto& s : again.sends) a.sends.push_back(std::move(s));
  for (auto& c : again.calls) a.calls.push_back(std::move(c));
}

void DeviceKeyManager::verifyRetryAll(KeysActions& a) {
  std::vector<std::string> peers;
  for (const auto& [peer, _] : verifyHeld_) peers.push_back(peer);
  for (const auto& peer : peers) verifyRetry(peer, true, a);
}

void DeviceKeyManager::verifyIncoming(const frame::MessageHeader& header,
                                      std::span<const uint8_t> body, KeysActions& a) {
  auto msg = parseVerify(body);
  if (!msg || msg->v != 1 || msg->id.size() != e2ee::kSasIdSize || msg->d.size() != kDeviceIdSize) {
    return;
  }
  const std::string idText = msg->id.String();

  if (header.SenderID == user_) {
    // A copy of what another device of this user sent: when it answered an
    // offer still waiting here, the offer is taken elsewhere.
    auto it = verify_.find(header.TargetID);
    if (it != verify_.end() && !it->second->starter && !it->second->accepted && msg->t == "key" &&
        it->second->run.ID == msg->id) {
      verifyEnd(header.TargetID, msg->id, "cancelled", a);
    }
    return;
  }
  const std::string& sender = header.SenderID;
  std::shared_ptr<VerifyRun> run;
  if (auto it = verify_.find(sender); it != verify_.end()) run = it->second;

  if (msg->t == "start") {
    const int64_t nowMs = clock_.unixNanos() / 1'000'000;
    verifyTrace(
        "e2ee verify start received",
        {log::str("peer", sender), log::str("id", idText), log::str("message_id", header.MessageID),
         log::integer("seq", header.Sequence), log::integer("age_ms", nowMs - header.Timestamp),
         log::str("held", verifyHeldID(sender))});
    if (verifyDone_.count(idText) != 0 || msg->c.size() != 32 || (run && run->run.ID == msg->id)) {
      return;
    }
    if (header.Timestamp > 0) {
      if (auto n = verifyNewest_.find(sender);
          n != verifyNewest_.end() && n->second > header.Timestamp) {
        verifyTrace("e2ee verify older start ignored",
                    {log::str("peer", sender), log::str("id", idText)});
        return;
      }
      verifyNewest_[sender] = header.Timestamp;
    }
    if (run) {
      if (run->starter || run->accepted) return;
      verifyTrace("e2ee verify offer replaced by a new start",
                  {log::str("peer", sender), log::str("old", run->run.ID.String()),
                   log::str("new", idText)});
      verifyEnd(sender, run->run.ID, "cancelled", a);
    }
    const e2ee::Record* rec = recordOf(sender);
    if (rec == nullptr || rec->Device(msg->d) == nullptr || state_ != kStateReady || !own_) {
      verifyHold(header, body, msg->id, a);
      return;
    }
    auto fresh = std::make_shared<VerifyRun>();
    fresh->peer = sender;
    fresh->run.ID = msg->id;
    fresh->run.UserA = sender;
    fresh->run.AccountA = rec->AccountKey;
    fresh->run.DeviceA = msg->d;
    fresh->run.UserB = user_;
    fresh->run.AccountB = own_->AccountKey;
    fresh->run.DeviceB = id_.Device;
    fresh->commit = msg->c;
    fresh->timer =
        timers_.schedule(kVerifyTTL, [this, sender, id = msg->id] { verifyTimedOut(sender, id); });
    verify_[sender] = fresh;
    verifyEvent(sender, msg->id, "incoming", {}, a);
    return;
  }

  if (!run || run->run.ID != msg->id) {
    if (auto h = verifyHeld_.find(sender); h != verifyHeld_.end() && h->second.id == msg->id) {
      verifyHeld_.erase(h);
      verifyDone_[idText] = clock_.now();
    }
    return;
  }

  if (msg->t == "key") {
    if (msg->e.size() != e2ee::kSasKeySize || !run->okm.empty()) return;
    if (run->starter) {
      const e2ee::Record* rec = recordOf(sender);
      if (rec == nullptr || rec->Device(msg->d) == nullptr) {
        verifyHold(header, body, msg->id, a);
        return;
      }
      run->run.DeviceB = msg->d;
      run->run.KeyB = msg->e;
      verifySend(*run, a, "key", run->run.KeyA, "e", msg->d);
      if (!verifyPieces(*run, msg->e, a)) {
        verifySend(*run, a, "cancel", {}, "");
        verifyEnd(sender, msg->id, "failed", a);
      }
      return;
    }
    if (msg->d != run->run.DeviceA) return;
    if (!run->accepted || msg->to != id_.Device) {
      verifyEnd(sender, msg->id, "cancelled", a);  // another device of this user answered
      return;
    }
    run->run.KeyA = msg->e;
    if (e2ee::SASCommit(run->run.ID, msg->e) != run->commit || !verifyPieces(*run, msg->e, a)) {
      verifySend(*run, a, "cancel", {}, "");
      verifyEnd(sender, msg->id, "failed", a);
    }
  } else if (msg->t == "mac") {
    if (run->okm.empty() || !run->peerMac.empty() || msg->d != run->peerDevice() ||
        msg->m.size() != 32) {
      return;
    }
    run->peerMac = msg->m;
    verifySettle(*run, a);
  } else if (msg->t == "cancel") {
    if (!run->peerDevice().empty() && msg->d != run->peerDevice()) return;
    verifyEnd(sender, msg->id, run->said ? "failed" : "cancelled", a);
  }
}

}  // namespace kandro::client
