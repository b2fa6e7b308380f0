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
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_file.h"
#include "pkg/frame/records_identity.h"
#include "pkg/frame/records_message.h"
#include "pkg/frame/records_profile.h"
#include "sdk/client/core/relay_types.h"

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
  // Call signalling, each with a copy of its frame, in the call's own order.
  HookSlot<void(const frame::Frame&)> onCallInvite;
  HookSlot<void(const frame::Frame&)> onCallInviteAck;
  HookSlot<void(const frame::Frame&)> onCallAnswered;
  HookSlot<void(const frame::Frame&)> onCallRedirect;
  HookSlot<void(const frame::Frame&)> onCallCancelled;
  HookSlot<void(const frame::Frame&)> onCallEnded;
  HookSlot<void(const frame::Frame&)> onCallTimeout;
  HookSlot<void(const std::string& callID, const std::string& state)> onCallStatus;
  // Swarm events and relayed external-protocol packets.
  HookSlot<void(const SwarmEvent&)> onSwarmEvent;
  HookSlot<void(const ExternalProtocolEvent&)> onExternalProtocolEvent;
  // Received audio and video frames, from the received-media loop.
  HookSlot<void(frame::FramePtr)> onMediaFrame;
  HookSlot<void()> onConnect;
  // The transport lost its connection and is redialling it by itself; the
  // session is down until the next onConnect.
  HookSlot<void()> onConnectionLost;
  HookSlot<void(const Error&)> onDisconnect;
  HookSlot<void(const std::string&)> onMessageSent;
  HookSlot<void(frame::FrameType, const std::string&)> onOperationError;
  // The network turned out to block Encrypted Client Hello; connecting goes
  // on without it.
  HookSlot<void()> onECHBlocked;
  // Filled by the calls area: resumes the calls under way once a reconnect
  // handshake has opened a new session.
  HookSlot<void()> resumeCalls;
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
  // File transfers: an announced file, a finished download, and a transfer
  // that ended without the app asking (key "name|file id", reason).
  HookSlot<void(const frame::FileAvailable&)> onFileAvailable;
  HookSlot<void(const frame::ReceivedFile&)> onFileReceived;
  HookSlot<void(const std::string&, const std::string&)> onFileCancel;
  // A sealed media message or a forward went out (target, message id, body).
  HookSlot<void(const std::string&, const std::string&, const std::string&)> onSealedMediaSent;
  // Profile, avatar, profile media and contacts answers (ordered answer queue).
  HookSlot<void(const frame::ProfileResponse&)> onProfileResponse;
  HookSlot<void(const frame::ProfileResponse&)> onAvatarResponse;
  HookSlot<void(const frame::ProfileResponse&)> onProfileMediaResponse;
  HookSlot<void(const frame::ContactsResponse&)> onContactsResponse;
};

}  // namespace kandro::client
