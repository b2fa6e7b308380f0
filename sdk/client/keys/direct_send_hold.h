// DirectSendHold: the direct messages held until they can be decided (no
// server hello yet, the own record not read, the peer's record asked, or
// others held before them), with the time each was first held, and the flush
// that sends them again.
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key
// manager's queue (the client's flush through the
// manager's directSends()). The flush (take, settle, end) runs under the
// client's encrypted-send lock, as every seal does, so no seal decides
// between a flush's steps.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/held_send.h"

namespace kandro::client {

// The held outgoing messages and their bounds.
inline constexpr size_t kMaxHeldSends = 256;
inline constexpr std::chrono::seconds kHeldSendLimit{45};

class DirectSendHold {
 public:
  explicit DirectSendHold(concurrency::Clock& clock) : clock_(clock) {}
  DirectSendHold(const DirectSendHold&) = delete;
  DirectSendHold& operator=(const DirectSendHold&) = delete;

  // Holds a message at the end of the list; a message held again keeps the
  // time it was first held. ErrTooManyHeldForKeys when the list is full.
  Status hold(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // Messages are held and no flush runs: a new one goes behind them.
  bool behind() const;
  bool empty() const;
  size_t size() const;
  // The targets of the held messages, each once, in the order held.
  std::vector<std::string> targets() const;

  // The flush: takes every held message (marking a flush as running), then,
  // after the client sent them again, forgets the held times of those that
  // left and restarts those held again, and ends the flush. settleFlushed
  // returns the number held again.
  std::vector<HeldSend> takeWaiting();
  size_t settleFlushed(const std::vector<HeldSend>& taken);
  void endFlush();
  // The held messages' ids, in the order held.
  std::vector<std::string> waitingIDs() const;

  // Gives up the messages held for kHeldSendLimit or longer; none while a
  // flush runs. Those left keep their order.
  struct GivenUp {
    std::string messageID;
    std::string peer;
    concurrency::Duration held;
  };
  std::vector<GivenUp> giveUp();

 private:
  concurrency::Clock& clock_;
  std::vector<HeldSend> waiting_;
  bool flushing_ = false;
  std::map<std::string, concurrency::TimePoint> heldSince_;
};

}  // namespace kandro::client
