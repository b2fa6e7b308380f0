// ServerHello: what the server's HELLO announced, kept for the whole client:
// the features it offers, its limits and its moderation account. A later
// HELLO (after a reconnect) replaces all of it.
//
// Thread safety: every member may be called from any thread. The features are
// atomics; the limits and the moderation account are under one mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "pkg/frame/records_message.h"

namespace kandro::client {

class ServerHello {
 public:
  // Takes one HELLO payload (JSON); an unreadable one announces nothing.
  // False when the payload does not decode (the capabilities are then
  // cleared and the limits zero).
  bool take(std::string_view payload);

  // Whether any HELLO arrived yet.
  bool seen() const { return seen_.load(); }
  bool groups() const { return groups_.load(); }
  bool keyframes() const { return keyframes_.load(); }
  bool feedback() const { return feedback_.load(); }
  bool avatarColor() const { return avatarColor_.load(); }
  bool profileMedia() const { return profileMedia_.load(); }
  bool blockList() const { return blockList_.load(); }
  bool e2ee() const { return e2ee_.load(); }
  bool e2eeCall() const { return e2eeCall_.load(); }
  bool e2eeGroup() const { return e2eeGroup_.load(); }
  frame::HelloLimits limits() const;
  std::string moderation() const;

 private:
  std::atomic<bool> seen_{false};
  std::atomic<bool> groups_{false}, keyframes_{false}, feedback_{false}, avatarColor_{false},
      profileMedia_{false}, blockList_{false}, e2ee_{false}, e2eeCall_{false}, e2eeGroup_{false};
  mutable std::mutex mu_;
  frame::HelloLimits limits_;  // guarded by mu_
  std::string moderation_;     // guarded by mu_
};

}  // namespace kandro::client
