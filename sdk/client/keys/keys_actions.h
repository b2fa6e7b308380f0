// The work a step of the key manager decides: the requests to send, the
// callbacks to run and the message work, carried out after the step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pkg/e2ee/history_packet.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/keys/held_request.h"

namespace kandro::client {

// One unsealed control message to send.
struct E2EESend {
  std::string target;
  std::string kind;
  std::vector<uint8_t> body;
};

// Work decided in a step, carried out after it.
struct KeysActions {
  struct Ask {
    std::string kind;
    std::vector<std::string> users;
    int tries = 0;
    frame::KeysRequest request;
  };
  std::vector<Ask> asks;
  std::vector<std::function<void()>> calls;
  // Group keys work, handed to the group epochs first and in this order: the
  // group entries a hand-over or a restored backup brought, and epoch packets
  // taken out of the held ones.
  struct GroupKeys {
    std::vector<e2ee::HistoryEntry> entries;
    std::optional<HeldRequest> packet;
  };
  std::vector<GroupKeys> groupKeys;
  // Direct sealing work, handed to its part before everything else, step
  // by step in the order it was decided. In each: the key requests asked
  // are forgotten (a start); the held key packets, history parts and epoch
  // packets and the held key requests whose sender's record came are taken
  // again in this order; the held messages of `lostOf` no key will come for
  // are marked once those packets are taken; and the keys of the held
  // messages are asked again (this device became ready, or started). The
  // calls, asks and group keys a step brings take the place in those lists
  // where the step was decided (`calls`, `asks`, `groupKeys`: their sizes
  // then), so that they run in the order they were decided in.
  struct Resume {
    bool forgetAsks = false;
    std::vector<HeldRequest> packets;
    std::vector<HeldRequest> requests;
    std::string lostOf;
    bool askHeld = false;
    size_t calls = 0, asks = 0, groupKeys = 0;
  };
  std::vector<Resume> resumes;
  // Adds `step` at the place the lists have reached now.
  void resumeHere(Resume step) {
    step.calls = calls.size();
    step.asks = asks.size();
    step.groupKeys = groupKeys.size();
    resumes.push_back(std::move(step));
  }
  // The users the service answered about: the tasks waiting for them are
  // let go first of all. And the users whose request failed, asked again
  // after a pause when a task waits for one of them.
  std::vector<std::string> answered;
  std::vector<std::string> reaskIfWaited;
  // Message work, carried out in this order after the asks.
  std::vector<std::string> askPeers;
  std::vector<E2EESend> sends;
  std::vector<std::vector<uint8_t>> pending;  // payloads just held
  std::vector<std::vector<uint8_t>> deliver;  // opened payloads
  // Verification work, handed to its part last: the held messages of these
  // peers (their records came), and every held message (this device became
  // ready).
  std::vector<std::string> verifyPeers;
  bool verifyAll = false;
  // An account key was adopted: the link code is done with.
  bool linkCodeDone = false;
  // Keys changed: the key backup's upload is due.
  bool backupDue = false;
};

}  // namespace kandro::client
