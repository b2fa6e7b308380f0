// KeysWiring: where the key manager's events go, and the wiring of its parts
// from them in one place: each part gets the events it raises (through
// `async` where the part says so), nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/sas.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/group_send_hold.h"
#include "sdk/client/keys/key_backup.h"
#include "sdk/client/keys/peer_verification.h"

namespace kandro::client {

// The encryption state of this device.
using E2EEState = std::string;
inline const E2EEState kStateStarting = "starting";
inline const E2EEState kStateNeedsLink = "needs_link";
inline const E2EEState kStateReady = "ready";

// Where the key manager's events go; each runs through `async`, off the lock.
struct KeysWiring {
  std::function<void(std::function<void()>)> async;  // empty: run at once
  std::function<void(const E2EEState&)> onState;
  std::function<void(const std::string& user, const std::string& event)> onPeer;
  std::function<void(const std::string& user)> onPeerRecord;
  std::function<void(const std::string& text, int64_t value)> onError;
  std::function<void()> onCreated;

  // Direct messages. Each may be empty (then that step does nothing).
  std::function<bool()> helloSeen;   // a server HELLO arrived
  std::function<bool()> serverE2EE;  // the HELLO announced "e2ee"
  // Sends an unsealed control message (a key packet or key request).
  std::function<Status(const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body)>
      sendPlain;
  // Hands an opened message (header JSON, 0x1E, body) to the message
  // listeners, on the calling thread.
  std::function<void(std::vector<uint8_t> payload)> deliver;
  std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>& payload)> onPending;
  std::function<void(const std::string& user, const std::string& messageID)> onLost;
  // Sends the held outgoing messages again (the client's flush).
  std::function<void()> onDecidable;
  std::function<void(const std::vector<std::string>& messageIDs)> onHeldExpired;
  // An incoming "e2e_call" message (a call-key packet), handed on outside
  // the lock on the thread that delivers it. Empty: such messages are dropped.
  std::function<void(const frame::MessageHeader&, std::span<const uint8_t> body)> onCallKey;

  // Renews the keys of every encrypted group after devices were removed from
  // the own record; run on its own background task by the caller of
  // keepDevices. Empty: nothing is renewed.
  std::function<void()> renewGroups;

  // New keys for encrypted groups' held messages (a sender's record or an
  // epoch arrived): the group part opens its held messages again.
  std::function<void()> onGroupKeys;
  // A group's stored keys changed through an accepted epoch packet; called
  // outside the lock, after onGroupKeys.
  std::function<void(const std::string& group)> onGroupKeysChanged;
  // Asks the service whether a group just come into is encrypted (its info;
  // the reply reaches noteEncryptedGroup). Empty: nothing is asked.
  std::function<void(const std::string& group)> askGroupState;
  // Held group sends given up: the group's epoch never came.
  std::function<void(const std::vector<std::string>& messageIDs)> onGroupSendsExpired;
  // Reads a group's full member list into the group membership (setGroupMembers
  // or fetchFailed); run through `async`. Empty: lists are never read.
  std::function<void(const std::string& group)> fetchMembers;
  // Starts renewing the group's epoch when it is too old (called, off the
  // lock, for every group message sealed). Empty: epochs never age out.
  std::function<void(const std::string& group)> renewIfOld;

  // Missing group epochs (keys_group_wants.cpp): asks a want's sender for
  // its epoch (called off the lock, on a task of `async`), and hands an
  // incoming "e2e_epochreq" (header, a private copy of the body) to the
  // answering side. Empty: nothing is asked, requests are dropped.
  std::function<void(const EpochWant& want)> askEpoch;
  std::function<void(const frame::MessageHeader&, std::vector<uint8_t> body)> onEpochRequest;

  // Key backup events (event, value) and verification run events.
  std::function<void(const std::string& event, int64_t value)> onBackup;
  std::function<void(const std::string& peer, const std::string& id, const std::string& event,
                     const std::vector<e2ee::SASPiece>& pieces)>
      onVerify;
};

// What each part raises, taken from the manager's wiring.
inline PeerVerification::Wiring verificationWiring(const KeysWiring& w) {
  return PeerVerification::Wiring{w.async, w.sendPlain, w.onVerify, w.onPeer};
}
inline KeyBackup::Wiring backupWiring(const KeysWiring& w) {
  return KeyBackup::Wiring{w.async, w.onBackup};
}
inline GroupSendHold::Wiring sendHoldWiring(const KeysWiring& w) {
  return GroupSendHold::Wiring{w.askGroupState, w.onGroupKeys, w.onGroupSendsExpired};
}
inline GroupEpochs::Wiring epochsWiring(const KeysWiring& w) {
  return GroupEpochs::Wiring{w.askEpoch, w.onGroupKeys, w.onGroupKeysChanged, w.fetchMembers,
                             w.renewIfOld};
}

}  // namespace kandro::client
