// The client's event hooks: one optional function per event, set by the app
// (through the C interface) and called by the dispatch. Each slot is guarded
// by a lock so that setting a hook while frames arrive is safe; callers take a
// copy and call it outside the lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "internal/errors/error.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_identity.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

template <typename Sig>
class HookSlot {
 public:
  void set(std::function<Sig> fn) {
    std::lock_guard lk(mu_);
    fn_ = std::move(fn);
  }
  // A copy of the hook (empty when none is set).
  std::function<Sig> get() const {
    std::lock_guard lk(mu_);
    return fn_;
  }

 private:
  mutable std::mutex mu_;
  std::function<Sig> fn_;
};

struct Hooks {
  // Received audio and video frames, from the received-media loop.
  HookSlot<void(frame::FramePtr)> onMediaFrame;
  HookSlot<void()> onConnect;
  HookSlot<void(const Error&)> onDisconnect;
  HookSlot<void(const std::string&)> onMessageSent;
  HookSlot<void(frame::FrameType, const std::string&)> onOperationError;
  // Messaging and chat events.
  HookSlot<void(const frame::Frame&)> onFrame;
  HookSlot<void(const frame::Frame&)> onRoomList;
  HookSlot<void(const frame::Frame&)> onRoomUpdate;
  HookSlot<void(const frame::Frame&)> onTyping;
  HookSlot<void(const frame::Frame&)> onUserSearchResult;
  HookSlot<void(const frame::Frame&)> onRoomDeleted;
  HookSlot<void(const std::string&, const Error&)> onE2EESendFailed;
  HookSlot<void(const std::string&, bool)> onE2EESent;
  HookSlot<void(const std::string&, uint64_t)> onGroupMessageSent;
  HookSlot<void(const frame::PresenceStatus&)> onPresence;
  HookSlot<void(const frame::MessageDeletedCommand&)> onMessageDeleted;
  HookSlot<void(const frame::ChatClearedCommand&)> onChatCleared;
  HookSlot<void(const std::string&, const std::string&)> onPushRegistered;
  // Account answers on the main connection.
  HookSlot<void(const frame::IdentitySessionsResult&)> onSessions;
  HookSlot<void(const frame::IdentityLogoutResult&)> onLogoutResult;
  HookSlot<void(const std::string&)> onAccountDeleted;
  HookSlot<void(const std::string&, const std::string&, int64_t, const std::string&)>
      onPasswordChanged;
  HookSlot<void(const std::string&, const std::string&)> onEmailChanged;
};

}  // namespace kandro::client
