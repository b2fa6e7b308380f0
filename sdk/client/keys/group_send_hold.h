// GroupSendHold: the sends to encrypted groups held until the group's keys
// let them go. A group's sends wait while a new epoch is due after a removal,
// and, for a group this user just came into (added, or joined by link), until
// the group is known as plain or this device holds an epoch from the entry
// on; those are given up when that does not come in time. A message never
// overtakes held ones of its group.
//
// The group's keys, its encrypted mark and the epoch due belong to the key
// manager: the part reads them through SendHoldDirectory.
//
// Thread safety: every operation may be called from any thread. The held
// sends, their held times and the entry waits live on the key manager's
// serial queue: each operation is one step on it, within which the
// SendHoldDirectory calls it makes are parts of that step. Callbacks are
// carried out after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/held_send.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_queue.h"

namespace kandro::client {

// What the held group sends ask of the key directory; each call is one step.
class SendHoldDirectory {
 public:
  struct GroupStanding {
    bool encrypted = false;  // keys held, or known as encrypted
    bool told = false;       // the service or the keys told its state
    // The current epoch's key id and position; none without one.
    std::optional<e2ee::Bytes> current;
    e2ee::LogPos currentPos;
    bool epochDue = false;  // a removal came after the current epoch began
  };
  virtual GroupStanding sendStanding(const std::string& group) = 0;
  // Keeps the manager's watch running: sends wait at a group's entry.
  virtual void watchHeldSends() = 0;
  // A watch pass is over; `held` tells whether group sends are still held.
  virtual void heldSendsLeft(bool held) = 0;
  // Carries out what this part decided; called after its step.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~SendHoldDirectory() = default;
};

class GroupSendHold {
 public:
  struct Wiring {
    // Asks the service whether a group just come into is encrypted.
    std::function<void(const std::string& group)> askGroupState;
    // A group's entry settled while its sends waited: they may go now.
    std::function<void()> onGroupKeys;
    // Held group sends given up: the group's epoch never came.
    std::function<void(const std::vector<std::string>& messageIDs)> onGroupSendsExpired;
  };

  static constexpr size_t kMaxHeldGroupSends = 256;

  GroupSendHold(SendHoldDirectory& directory, concurrency::Clock& clock, const KeysQueue& queue,
                std::shared_ptr<logger::Logger> logger, Wiring wiring);
  GroupSendHold(const GroupSendHold&) = delete;
  GroupSendHold& operator=(const GroupSendHold&) = delete;

  // Holds the message while its group's held list is not empty, a new epoch
  // is due, or the group's entry has not settled (at most 256 per group);
  // false when it may go now.
  Result<bool> hold(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // The group's held sends, oldest first, once no epoch is due any more
  // (none while one is); the caller holds the encrypted-send lock.
  std::vector<HeldSend> takeGroupSends(const std::string& group);
  std::vector<std::string> groupsWithHeldSends();

  // This user came into the group: an add naming it at `at`, or a join by
  // link (`at` zero when its position is not known yet). Until the group is
  // known as plain, or this device holds an epoch of the group from that
  // entry on, sends to it are held: a group taken as plain only because
  // nothing was heard of it yet would get them in the clear.
  void cameIntoGroup(const std::string& group, const e2ee::LogPos& at);
  // Whether the group's state lets its sends go out now (sealed or plain);
  // the first "no" for a group whose state was never told asks for it.
  bool groupSendsMayGo(const std::string& group);

  // The manager's watch pass: gives up the sends of groups still waiting at
  // their entry that were held `limit` or longer; the callbacks go to `a`.
  void giveUp(std::chrono::seconds limit, KeysActions& a);

 private:
  struct EntryWait {
    e2ee::LogPos at;
    // The current epoch's key id when the user came in; none without one.
    std::optional<e2ee::Bytes> before;
    bool asked = false;
  };
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  // Within a step. True (and the wait forgotten) once the group's sends may go;
  // `ask` asks for a state never told.
  bool entrySettled(const std::string& group, const SendHoldDirectory::GroupStanding& s, bool ask,
                    KeysActions& a);

  SendHoldDirectory& directory_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  const Wiring wiring_;

  const KeysQueue& queue_;
  // On queue_.
  std::map<std::string, std::vector<HeldSend>> sends_;
  // When each held group send was held, by message id.
  std::map<std::string, concurrency::TimePoint> heldSince_;
  std::map<std::string, EntryWait> entryWaits_;
};

}  // namespace kandro::client
