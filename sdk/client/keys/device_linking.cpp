// Linking a new device of the account (see device_linking.h).
#include "sdk/client/keys/device_linking.h"

#include "pkg/e2ee/errors.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_identity.h"

namespace kandro::client {

inline const Error ErrLinkOfferMissing =
    errors::sentinel("e2ee: the new device's keys have not arrived yet");

DeviceLinking::DeviceLinking(std::string user, e2ee::Bytes device, const e2ee::KEMKey& kem,
                             e2ee::Bytes sigPublic, LinkDirectory& directory,
                             std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                             const KeysQueue& queue)
    : user_(std::move(user)),
      device_(std::move(device)),
      kem_(kem),
      sigPublic_(std::move(sigPublic)),
      directory_(directory),
      send_(std::move(sender)),
      clock_(clock),
      queue_(queue) {}

frame::KeysRequest DeviceLinking::linkRequest(const LinkMessage& m) {
  frame::KeysRequest req;
  req.Op = "link";
  req.ReqID = send_->newKeysRequestId();
  req.Link.text = encodeLinkMessage(m);
  return req;
}

frame::KeysRequest DeviceLinking::offerRequest() {
  offeredAt_ = clock_.now();
  return linkRequest(LinkMessage{"offer", device_, kem_.Public(), sigPublic_, {}});
}

Result<std::string> DeviceLinking::linkCode() {
  frame::KeysRequest offer;
  std::string text;
  {
    KeysQueue::Turn turn(queue_);
    if (!code_) {
      auto made = e2ee::NewLinkCode(device_, kem_.Public(), sigPublic_);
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

void DeviceLinking::take(const std::string& raw) {
  auto m = decodeLinkMessage(raw);
  if (!m.ok()) return;
  KeysActions a;
  std::optional<frame::KeysRequest> offer;
  {
    KeysQueue::Turn turn(queue_);
    if (m->Type == "offer") {
      if (!directory_.holdsAccountKey() || m->Device.size() != kDeviceIdSize) return;
      if (offers_.size() >= kMaxLinkOffers) offers_.clear();
      offers_[m->Device.String()] = std::move(*m);
    } else if (m->Type == "want") {
      if (m->Device != device_ || !code_ || directory_.holdsAccountKey()) return;
      if (offeredAt_ && clock_.now() - *offeredAt_ <= kLinkResendAfter) return;
      offer = offerRequest();
    } else if (m->Type == "packet") {
      if (!m->Packet || !code_ || directory_.holdsAccountKey()) return;
      // A packet that does not open (another code, an altered tag) is dropped
      // without a word; this device keeps waiting with its code.
      auto linked = m->Packet->Open(*code_, user_, kem_);
      if (!linked.ok()) return;
      // Not adopted: still waiting to be linked, the code stays shown and valid.
      if (directory_.adoptLinked(*linked, a).ok()) code_.reset();
    }
  }
  // Sent like a directory ask, but unrecorded: a failed send is passed over.
  if (offer) (void)send_->sendKeysRequestAs(*offer);
  directory_.carryOut(std::move(a));
}

void DeviceLinking::forgetCode() {
  KeysQueue::Turn turn(queue_);
  code_.reset();
}

Status DeviceLinking::acceptLink(std::string_view codeText) {
  e2ee::LinkCode code;
  LinkMessage offer;
  frame::KeysRequest packetReq;
  std::optional<frame::KeysRequest> want;
  Status sealed = [&]() -> Status {
    KeysQueue::Turn turn(queue_);
    if (!directory_.mayLink()) return ErrNoAccountKey;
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
        want = linkRequest({"want", code.Device, {}, {}, {}});
      }
      return ErrLinkOfferMissing;
    }
    // A refused offer (keys that are not the code's) stays kept.
    offer = it->second;
    auto packet = directory_.sealAccountKey(code, offer);
    if (!packet.ok()) return packet.error();
    LinkMessage m;
    m.Type = "packet";
    m.Packet = std::move(*packet);
    packetReq = linkRequest(m);
    return okStatus();
  }();
  if (!sealed.ok()) {
    if (want) (void)send_->sendKeysRequestAs(*want);
    return sealed;
  }
  if (Status s = send_->sendKeysRequestAs(packetReq); !s.ok()) return s;

  {
    KeysQueue::Turn turn(queue_);
    offers_.erase(code.Device.String());
  }
  KeysActions a;
  directory_.deviceLinked(code.Device, offer, a);
  directory_.carryOut(std::move(a));
  return okStatus();
}

}  // namespace kandro::client
