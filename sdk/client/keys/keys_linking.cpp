// Device linking: a new device shows a link code and offers its public keys;
// a working device of the account that is given the code seals the account
// key to those keys, hands the chat keys over and adds the device to the own
// record. Also the adoption of an account key, by link or by import.
//
// The code text carries the secret that proves a link packet: it is never
// logged and never put into an error text.
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/link_packet.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

inline const Error ErrLinkOfferMissing =
    errors::sentinel("e2ee: the new device's keys have not arrived yet");

frame::KeysRequest DeviceKeyManager::linkRequest(const LinkMessage& m) {
  frame::KeysRequest req;
  req.Op = "link";
  req.ReqID = send_->newKeysRequestId();
  req.Link.text = encodeLinkMessage(m);
  return req;
}

frame::KeysRequest DeviceKeyManager::offerRequest() {
  offeredAt_ = clock_.now();
  return linkRequest(LinkMessage{"offer", id_.Device, kem_->Public(), sig_->Public(), {}});
}

Result<std::string> DeviceKeyManager::linkCode() {
  frame::KeysRequest offer;
  std::string text;
  {
    std::lock_guard lk(mu_);
    if (!code_) {
      auto made = e2ee::NewLinkCode(id_.Device, kem_->Public(), sig_->Public());
      if (!made.ok()) return made.error();
      code_ = std::move(*made);
    }
    text = code_->String();
    offer = offerRequest();
  }
  // Link requests are not recorded: their answers change nothing.
  if (Status s = send_->sendKeysRequestAs(offer); !s.ok()) return s;
  return text;
}

void DeviceKeyManager::handleLink(const std::string& raw, KeysActions& a) {
  auto m = decodeLinkMessage(raw);
  if (!m.ok()) return;
  if (m->Type == "offer") {
    if (!account_ || m->Device.size() != kDeviceIdSize) return;
    if (offers_.size() >= kMaxLinkOffers) offers_.clear();
    offers_[m->Device.String()] = std::move(*m);
  } else if (m->Type == "want") {
    if (m->Device != id_.Device || !code_ || account_) return;
    if (offeredAt_ && clock_.now() - *offeredAt_ <= kLinkResendAfter) return;
    // Sent like a directory ask, but unrecorded: a failed send is passed over.
    a.asks.push_back(KeysActions::Ask{"link", {}, 0, offerRequest()});
  } else if (m->Type == "packet") {
    if (!m->Packet || !code_ || account_) return;
    // A packet that does not open (another code, an altered tag) is dropped
    // without a word; this device keeps waiting with its code.
    auto linked = m->Packet->Open(*code_, user_, *kem_);
    if (!linked.ok()) return;
    if (Status s = adoptAccountKey(linked->Account, a); !s.ok()) {
      if (wiring_.onError) {
        a.calls.push_back([cb = wiring_.onError, text = s.message()] { cb(text, 0); });
      }
      return;
    }
    if (linked->Backup) {
      id_.Backup = std::move(linked->Backup);
      id_.BackupOff = false;
      noteSave(saveIdentity(), "identity");
    }
  }
}

Status DeviceKeyManager::acceptLink(std::string_view codeText) {
  KeysActions a;
  e2ee::LinkCode code;
  LinkMessage offer;
  frame::KeysRequest packetReq;
  Status sealed = [&]() -> Status {
    std::lock_guard lk(mu_);
    if (!account_ || state_ != kStateReady || !own_) return ErrNoAccountKey;
    auto parsed = e2ee::ParseLinkCode(codeText);
    if (!parsed.ok()) return parsed.error();
    code = std::move(*parsed);
    const std::string device = code.Device.String();
    auto it = offers_.find(device);
    if (it == offers_.end()) {
      // At most one want a second per device; the app tries again once the
      // new device's offer is here.
      const auto now = clock_.now();
      auto asked = wantedAt_.find(device);
      if (asked == wantedAt_.end() || now - asked->second > kLinkResendAfter) {
        if (wantedAt_.size() >= kMaxLinkOffers) wantedAt_.clear();
        wantedAt_[device] = now;
        a.asks.push_back(
            KeysActions::Ask{"link", {}, 0, linkRequest({"want", code.Device, {}, {}, {}})});
      }
      return ErrLinkOfferMissing;
    }
    // A refused offer (keys that are not the code's) stays kept.
    offer = it->second;
    std::optional<e2ee::BackupSecret> backup;
    if (!id_.BackupOff) backup = id_.Backup;
    auto packet =
        e2ee::SealAccountKey(code, user_, id_.Device, offer.KEM, offer.Sig, *account_, backup);
    if (!packet.ok()) return packet.error();
    LinkMessage m;
    m.Type = "packet";
    m.Packet = std::move(*packet);
    packetReq = linkRequest(m);
    return okStatus();
  }();
  if (!sealed.ok()) {
    run(std::move(a));
    return sealed;
  }
  if (Status s = send_->sendKeysRequestAs(packetReq); !s.ok()) return s;

  {
    std::lock_guard lk(mu_);
    offers_.erase(code.Device.String());
    handOver(code.Device, offer.KEM, a);
    if (own_ && own_->Device(code.Device) == nullptr &&
        own_->Devices.size() < e2ee::kMaxRecordDevices) {
      std::vector<e2ee::Device> devices = own_->Devices;
      e2ee::Device added;
      added.ID = code.Device;
      added.KEM = offer.KEM;
      added.Sig = offer.Sig;
      added.Created = clock_.unixNanos() / 1'000'000;
      devices.push_back(std::move(added));
      puts_ = 0;
      publish(own_->Epoch, own_->Version + 1, std::move(devices), a);
    }
  }
  run(std::move(a));
  return okStatus();
}

Status DeviceKeyManager::adoptAccountKey(const e2ee::SigningKey& key, KeysActions& a) {
  if (account_ || !own_ || key.Public() != own_->AccountKey) return ErrNoAccountKey;
  account_ = key;
  id_.AccountSeed = e2ee::Bytes(key.Seed().span());
  id_.Seen = e2ee::Seen();
  auto code = std::move(code_);
  code_.reset();
  if (Status s = saveIdentity(); !s.ok()) {
    // Still waiting to be linked: the code stays shown and valid.
    account_.reset();
    id_.AccountSeed = e2ee::Bytes();
    code_ = std::move(code);
    return s;
  }
  debug("e2ee: account key adopted");
  puts_ = 0;
  askOwn(0, a);
  return okStatus();
}

Status DeviceKeyManager::importAccountKey(std::span<const uint8_t> seed) {
  auto key = e2ee::SigningKeyFromSeed(seed);
  if (!key.ok()) return key.error();
  KeysActions a;
  Status s;
  {
    std::lock_guard lk(mu_);
    s = adoptAccountKey(*key, a);
  }
  run(std::move(a));
  return s;
}

}  // namespace kandro::client
