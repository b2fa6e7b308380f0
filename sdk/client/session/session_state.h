// SessionState: what the handshake learns and what waits for it: the resume
// token, the own id from ROUTE, the last handshake failure, and the queue of
// the one Connect or reconnect waiting for ROUTE (or the server's refusal).
//
// Thread safety: every member may be called from any thread; one shared
// mutex held only while a field is read or replaced.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>

#include "internal/concurrency/bounded_queue.h"
#include "internal/errors/error.h"

namespace kandro::client {

class SessionState {
 public:
  using Waiter = std::shared_ptr<concurrency::BoundedQueue<Error>>;

  explicit SessionState(std::string resumeToken) : resumeToken_(std::move(resumeToken)) {}

  std::string resumeToken() const {
    std::shared_lock lk(mu_);
    return resumeToken_;
  }
  // Empty until a ROUTE named it.
  std::string selfID() const {
    std::shared_lock lk(mu_);
    return selfID_;
  }
  // A ROUTE's peer id and resume token; an empty one keeps the old value.
  void takeRoute(const std::string& peer, const std::string& resume) {
    std::unique_lock lk(mu_);
    if (!peer.empty()) selfID_ = peer;
    if (!resume.empty()) resumeToken_ = resume;
  }
  void setHandshakeError(const Error& err) {
    std::unique_lock lk(mu_);
    handshakeErr_ = err;
  }

  // The handshake under way, if any.
  Waiter waiter() const {
    std::shared_lock lk(mu_);
    return waiter_;
  }
  void setWaiter(Waiter w) {
    std::unique_lock lk(mu_);
    waiter_ = std::move(w);
    settled_ = false;
  }
  // Whether a handshake waits and nothing has ended it yet.
  bool awaitingOutcome() const {
    std::shared_lock lk(mu_);
    return waiter_ && !settled_;
  }
  // Ends the handshake under way with `outcome` (success on ROUTE). Only the
  // first outcome counts: false when no handshake waits or one already ended
  // it, so that a ROUTE after a refusal (or after the wait gave up) opens
  // nothing.
  bool settle(const Error& outcome) {
    std::unique_lock lk(mu_);
    if (!waiter_ || settled_) return false;
    settled_ = true;
    (void)waiter_->tryPush(Error(outcome));
    return true;
  }
  // Whether the ROUTE that last opened the session named nobody (the stand-in
  // that the HTTP transports queue when the AUTH answer holds no ROUTE): the
  // next ROUTE may then name the session. Taking the mark clears it.
  void setStandIn(bool standIn) { standIn_.store(standIn); }
  bool takeStandIn() { return standIn_.exchange(false); }
  // Clears the waiter only when it is still `w`.
  void clearWaiter(const Waiter& w) {
    std::unique_lock lk(mu_);
    if (waiter_ == w) waiter_.reset();
  }

 private:
  mutable std::shared_mutex mu_;
  std::string resumeToken_;  // guarded by mu_
  std::string selfID_;       // guarded by mu_
  Error handshakeErr_;       // guarded by mu_
  Waiter waiter_;            // guarded by mu_
  bool settled_ = false;     // guarded by mu_
  std::atomic<bool> standIn_{false};
};

}  // namespace kandro::client
