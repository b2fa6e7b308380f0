// ConnectionGate: whether the app may hear from the connection yet. Until a
// handshake that Connect started has ended with the server's ROUTE, only the
// handshake's own frames (the server's HELLO, ROUTE and error frames) reach
// the dispatch; once a handshake of Connect has failed, nothing does any
// more, and sends fail with ErrConnectionRefused.
//
// A client that was never told to connect passes every frame: no service
// sends it anything before its AUTH.
//
// Thread safety: every member may be called from any thread; the state is
// one atomic, the refusal is guarded by a mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "internal/errors/error.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

// Wraps every send refused because Connect's handshake failed.
KANDRO_SENTINEL inline const Error ErrConnectionRefused = errors::sentinel("client: not connected");

class ConnectionGate {
 public:
  // Connect begins (a reconnect of an open session keeps it open).
  void connecting() {
    State idle = State::Idle;
    (void)state_.compare_exchange_strong(idle, State::Connecting);
  }
  // A ROUTE ended a handshake with success.
  void open() {
    State s = state_.load();
    while (s != State::Refused && !state_.compare_exchange_weak(s, State::Open)) {
    }
  }
  // Connect's handshake failed with `why`; final.
  void refuse(const Error& why) {
    {
      std::lock_guard lk(mu_);
      refusal_ =
          errors::withCauses(std::string(ErrConnectionRefused.message()) + ": " + why.message(),
                             {ErrConnectionRefused, why});
    }
    state_.store(State::Refused);
  }
  // The error a send gets after a refusal; success otherwise.
  Error refusal() const {
    if (state_.load() != State::Refused) return Error();
    std::lock_guard lk(mu_);
    return refusal_;
  }
  bool refused() const { return state_.load() == State::Refused; }
  bool isOpen() const { return state_.load() == State::Open; }
  // Whether a received frame of `type` goes on to the dispatch.
  bool admits(frame::FrameType type) const {
    switch (state_.load()) {
      case State::Idle:
      case State::Open:
        return true;
      case State::Connecting:
        return type == frame::FrameHello || type == frame::FrameRoute || type == frame::FrameError;
      case State::Refused:
        return false;
    }
    return false;
  }

 private:
  enum class State : uint8_t { Idle, Connecting, Open, Refused };
  std::atomic<State> state_{State::Idle};
  mutable std::mutex mu_;
  Error refusal_;  // guarded by mu_
};

}  // namespace kandro::client
