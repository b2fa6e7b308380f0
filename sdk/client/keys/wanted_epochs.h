// WantedEpochs: the group epochs that incoming messages used and this device
// lacks. A want is asked of the message's sender 10 s after the first message
// that needs it, again at most once a minute, at most 512 at a time; it ends
// once its epoch is stored, however the epoch came.
//
// Thread safety: every operation may be called from any thread. The wants
// live on the key manager's serial queue: each operation is one step on it,
// within which the part calls only EpochsDirectory::later (a step of the
// directory, and so a part of this one). It is asked within the group
// keyring's steps, of which its own are then parts. The timer of a want
// reads the keyring in a step before its own, and the asking is carried out
// after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "pkg/e2ee/bytes.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/keys_queue.h"

namespace kandro::client {

class EpochsDirectory;

// One group epoch that an incoming message used and this device lacks; the
// request for it goes to the message's sender.
struct EpochWant {
  std::string group;
  std::string sender;
  e2ee::Bytes keyID;
  std::optional<concurrency::TimePoint> asked;  // when last asked; none before
  bool scheduled = false;                       // a timer for it is pending
};

class WantedEpochs {
 public:
  // Asks a want's sender for its epoch (a call of its own; none: wants are
  // only noted).
  using Ask = std::function<void(const EpochWant& want)>;
  // Whether the group's stored keys hold the epoch (a step of the
  // keyring).
  using Holds = std::function<bool(const std::string& group, const e2ee::Bytes& keyID)>;

  WantedEpochs(concurrency::Clock& clock, const KeysQueue& queue, EpochsDirectory& directory,
               Ask ask, Holds holds);
  WantedEpochs(const WantedEpochs&) = delete;
  WantedEpochs& operator=(const WantedEpochs&) = delete;

  // Wanted epochs kept at most; a new want beyond them is dropped.
  static constexpr size_t kMaxEpochWants = 512;
  static constexpr auto kEpochAskDelay = std::chrono::seconds(10);
  static constexpr auto kEpochAskAgain = std::chrono::seconds(60);

  // Notes that a message of `sender` to the group used this epoch, and
  // schedules the asking unless it is pending or was asked lately.
  void wantEpoch(const std::string& group, const std::string& sender, const e2ee::Bytes& keyID);
  // Epochs asked for by the open path and not yet received (key id texts).
  std::vector<std::string> wantedEpochs(const std::string& group);
  // The group's keys were stored: the wants of the epochs they hold end.
  void epochsStored(const std::string& group, const GroupKeys& keys);

 private:
  // The want's timer fired.
  void askWanted(const std::string& name);

  concurrency::Clock& clock_;
  EpochsDirectory& directory_;
  const Ask ask_;
  const Holds holds_;

  const KeysQueue& queue_;
  // Wanted epochs by group id + "/" + key id text; on queue_.
  std::map<std::string, EpochWant> wants_;
};

}  // namespace kandro::client
