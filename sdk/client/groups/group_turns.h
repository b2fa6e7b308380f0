// GroupTurns: the client sends at most one group query at a time. While one
// is out, later queries wait first-in first-out and go one by one as each
// earlier one is answered, refused, times out (60 s) or fails to send. A
// query the service answers "busy" is sent again 50 ms later, at most five
// times. The turn belongs to the client as a whole and is known by the
// request id alone, never by its group. Dropping the turns (connect,
// reconnect, close) forgets the current and the queued queries and tells no
// requester: each ends by its own time limit.
//
// Thread safety: every member may be called from any thread. mu_ guards all
// state and is never held while a frame is sent; timers and the busy pause
// run their work on new tasks ("groupTurn.timeout", "groupTurn.busy").
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/concurrency/timer_queue.h"
#include "internal/errors/error.h"
#include "sdk/client/core/call_dispatch_queue.h"

namespace kandro::client {

struct GroupTurnsEnv {
  // Sends one encoded group request as a frame of type 112 on the normal
  // queue.
  std::function<Status(const std::vector<uint8_t>& payload)> send;
  concurrency::TimerQueue& timers;
  // Starts a background task of the client; false once the client closes.
  CallDispatchQueue::Spawner spawn;
};

class GroupTurns {
 public:
  static constexpr auto kTurnLimit = std::chrono::seconds(60);
  static constexpr auto kBusyPause = std::chrono::milliseconds(50);
  static constexpr int kMaxBusyResends = 5;

  explicit GroupTurns(GroupTurnsEnv env) : env_(std::move(env)) {}
  GroupTurns(const GroupTurns&) = delete;
  GroupTurns& operator=(const GroupTurns&) = delete;

  // Sends the query now when no turn runs, else queues it. The send error of
  // a query started here is returned (its turn has then ended).
  Status submit(const std::string& id, std::vector<uint8_t> payload);
  // Ends the turn of `id` if it is the current one and starts the next
  // queued query; a queued query whose send fails is skipped silently.
  void end(const std::string& id);
  // For a "busy" reply: true when a resend of the current query `id` is
  // scheduled (the reply must not be delivered).
  bool busy(const std::string& id);
  // Whether `id` is the query in flight.
  bool running(const std::string& id);
  // Forgets the current and every queued query.
  void drop();

 private:
  struct Turn {
    std::string id;
    std::vector<uint8_t> payload;
  };
  // Makes {id, payload} the current query and arms its turn timer.
  void startLocked(const std::string& id, std::vector<uint8_t> payload);
  void stopTimerLocked();

  GroupTurnsEnv env_;
  std::mutex mu_;
  std::string current_;                         // guarded by mu_
  int tries_ = 0;                               // guarded by mu_
  std::vector<uint8_t> payload_;                // guarded by mu_
  std::deque<Turn> waiting_;                    // guarded by mu_
  concurrency::TimerQueue::TimerId timer_ = 0;  // guarded by mu_; 0: none
};

}  // namespace kandro::client
