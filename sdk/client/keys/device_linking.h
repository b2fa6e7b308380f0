// DeviceLinking: linking a new device of the account. The new device shows a
// link code (made once, kept until an account key is adopted) and offers its
// public keys; a working device of the account that is given the code seals
// the account key to those keys, hands the chat keys over and adds the device
// to the own record.
//
// The code text carries the secret that proves a link packet: it is never
// logged and never put into an error text.
//
// The account key, the own record and the hand-over belong to the key
// manager's directory; the part reaches them through LinkDirectory.
//
// Thread safety: every operation may be called from any thread. The code
// and the offers live on the key manager's serial queue: each operation
// reads or changes them in one step on it, within which the LinkDirectory
// calls it makes are parts of that step. The work they decided and the
// part's own requests are carried out after the step, and the chat and
// group keys are handed over after it too.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/link_code.h"
#include "pkg/e2ee/link_packet.h"
#include "pkg/e2ee/signing_key.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/link_message.h"

namespace kandro::client {

// Link offers and want times kept; a full map is emptied before an insertion.
inline constexpr size_t kMaxLinkOffers = 8;
inline constexpr std::chrono::seconds kLinkResendAfter{1};

// What linking asks of the directory; each call is a step of the directory
// (within one of linking's, a part of it) and adds the work it decided to
// `a`.
class LinkDirectory {
 public:
  virtual bool holdsAccountKey() const = 0;
  // This device may link another: it holds the account key and is ready.
  virtual bool mayLink() = 0;
  // The account key (and the backup secret in use) sealed to the device that
  // shows `code`, with the keys of its offer.
  virtual Result<e2ee::LinkPacket> sealAccountKey(const e2ee::LinkCode& code,
                                                  const LinkMessage& offer) = 0;
  // The device got the account key: the chat keys are handed over to it and
  // it is added to the own record.
  virtual void deviceLinked(const e2ee::Bytes& device, const LinkMessage& offer,
                            KeysActions& a) = 0;
  // Takes the account key (and the backup secret) a link packet brought.
  virtual Status adoptLinked(const e2ee::LinkedKeys& linked, KeysActions& a) = 0;
  // Carries out what the directory decided; called after the step.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~LinkDirectory() = default;
};

class DeviceLinking {
 public:
  // This device's id and keys (the KEM key opens link packets).
  DeviceLinking(std::string user, e2ee::Bytes device, const e2ee::KEMKey& kem,
                e2ee::Bytes sigPublic, LinkDirectory& directory, std::shared_ptr<KeysSender> sender,
                concurrency::Clock& clock, const KeysQueue& queue);
  DeviceLinking(const DeviceLinking&) = delete;
  DeviceLinking& operator=(const DeviceLinking&) = delete;

  // On the new device: its link code text, sending a fresh offer of its keys
  // each time; the send error gives no text.
  Result<std::string> linkCode();
  // On a working device: seals the account key to the device that shows
  // `codeText`, sends it, hands the chat keys over and adds the device to
  // the own record.
  Status acceptLink(std::string_view codeText);
  // A link message the service passed on (an offer, a want or a packet).
  void take(const std::string& raw);
  // The account key came by another road: the code is done with.
  void forgetCode();

 private:
  // Within a step. The offer of this device's keys; sets offeredAt_.
  frame::KeysRequest offerRequest();
  frame::KeysRequest linkRequest(const LinkMessage& m);

  const std::string user_;
  const e2ee::Bytes device_;
  const e2ee::KEMKey& kem_;
  const e2ee::Bytes sigPublic_;
  LinkDirectory& directory_;
  const std::shared_ptr<KeysSender> send_;
  concurrency::Clock& clock_;

  const KeysQueue& queue_;
  // On queue_.
  std::optional<e2ee::LinkCode> code_;
  std::optional<concurrency::TimePoint> offeredAt_;
  std::map<std::string, LinkMessage> offers_;
  std::map<std::string, concurrency::TimePoint> wantedAt_;
};

}  // namespace kandro::client
