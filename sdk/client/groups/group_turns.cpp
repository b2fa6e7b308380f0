#include "sdk/client/groups/group_turns.h"

namespace kandro::client {

Status GroupTurns::submit(const std::string& id, std::vector<uint8_t> payload) {
  std::vector<uint8_t> toSend;
  {
    std::lock_guard lk(mu_);
    if (!current_.empty()) {
      waiting_.push_back(Turn{id, std::move(payload)});
      return okStatus();
    }
    toSend = payload;
    startLocked(id, std::move(payload));
  }
  Status s = env_.send(toSend);
  if (!s.ok()) end(id);
  return s;
}

void GroupTurns::startLocked(const std::string& id, std::vector<uint8_t> payload) {
  current_ = id;
  payload_ = std::move(payload);
  tries_ = 0;
  stopTimerLocked();
  timer_ = env_.timers.schedule(
      kTurnLimit, [this, id] { (void)env_.spawn("groupTurn.timeout", [this, id] { end(id); }); });
}

void GroupTurns::stopTimerLocked() {
  if (timer_ != 0) env_.timers.cancel(timer_);
  timer_ = 0;
}

void GroupTurns::end(const std::string& id) {
  std::string ending = id;
  for (;;) {
    Turn next;
    {
      std::lock_guard lk(mu_);
      if (current_ != ending) return;
      current_.clear();
      payload_.clear();
      stopTimerLocked();
      if (waiting_.empty()) {
        std::deque<Turn>().swap(waiting_);
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
      startLocked(next.id, next.payload);
    }
    if (env_.send(next.payload).ok()) return;
    // Nobody hears of it: its requester ends by its own time limit.
    ending = next.id;
  }
}

bool GroupTurns::busy(const std::string& id) {
  std::vector<uint8_t> again;
  {
    std::lock_guard lk(mu_);
    if (current_ != id || tries_ >= kMaxBusyResends) return false;
    ++tries_;
    again = payload_;
  }
  env_.timers.schedule(kBusyPause, [this, id, again = std::move(again)]() mutable {
    (void)env_.spawn("groupTurn.busy", [this, id, again = std::move(again)] {
      if (!running(id)) return;
      if (!env_.send(again).ok()) end(id);
    });
  });
  return true;
}

bool GroupTurns::running(const std::string& id) {
  std::lock_guard lk(mu_);
  return !current_.empty() && current_ == id;
}

void GroupTurns::drop() {
  std::lock_guard lk(mu_);
  current_.clear();
  payload_.clear();
  std::deque<Turn>().swap(waiting_);
  stopTimerLocked();
}

}  // namespace kandro::client
