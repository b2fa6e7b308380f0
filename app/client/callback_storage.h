// The four holders of one client's event handlers: the general events, the
// call events, the received audio and video frames, and the SDK's log lines.
//
// A storage's own address is the context pointer registered with the SDK for
// every callback of its group, so the C entry points reach the handlers
// without touching the client. A storage is open from creation until the
// client closes it and closed from then on: a closed storage keeps no new
// handler and hands out none, so no event reaches a handler after close,
// whatever thread it comes from. Closed storages are retired for the rest of
// the process (see retireStorages) so that a context pointer the SDK still
// holds never dangles.
//
// Each slot holds its handler behind a shared pointer: reading a slot under
// the lock copies a reference (no allocation), and the handler is called after
// the lock is released, so a handler may install or clear handlers of its own
// storage.
//
// Thread safety: every storage may be used from any thread; its mutex guards
// `closed` and the slots, is held only to read or write one slot or the flag,
// and no other lock is taken while it is held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"

namespace kandro::app {

// One installed handler; empty means none.
template <typename Sig>
using Handler = std::shared_ptr<const std::function<Sig>>;

template <typename Sig>
Handler<Sig> makeHandler(std::function<Sig> fn) {
  if (!fn) return nullptr;
  return std::make_shared<const std::function<Sig>>(std::move(fn));
}

// The handler signatures. Strings are copies the handler may keep.
using OnConnectFn = void();
using OnConnectionLostFn = void();
using TokenProviderFn = std::optional<QString>();
using OnDisconnectFn = void(const QString& reason);
// A message's texts are UTF-8, as the document carried them (the app state
// keeps them so); entities: the message's formatting, in list order; empty
// when it has none.
using OnMessageFn = void(const std::string& sender, const std::string& target,
                         const std::string& messageId, const std::string& body, int64_t timestampMs,
                         const std::vector<store::TextEntity>& entities);
using OnMessageDeletedFn = void(const MessageDeletedPayload&);
using OnMessageSentFn = void(const QString& messageId);
using OnPresenceFn = void(const QString& userId, bool online,
                          const std::optional<QDateTime>& lastSeen);
using OnDirectTypingFn = void(const QString& userId, std::optional<PeerActivity> activity);
using OnMessageEventFn = void(const MessageEventPayload&);
using OnGroupFn = void(const GroupNotice&);
using OnChatClearedFn = void(const ChatClearedPayload&);
using OnFileAvailFn = void(const QString& fileId, const QString& fileName, int64_t size,
                           const QString& senderId, const QString& recipientId);
using OnFileReceivedFn = void(const QString& fileId, const QString& fileName,
                              const QString& localPath);
// key: the file name and the file id joined by "|".
using OnProgressFn = void(const QString& key, const QString& direction, int64_t done,
                          int64_t total);
using OnFileCancelFn = void(const QString& key, const QString& reason);
using OnOperationErrorFn = void(int32_t code, const QString& message);
using OnUserSearchResultFn = void(const QStringList& matches,
                                  const std::vector<GroupInfoWire>& channels);
using OnAccountDeletedFn = void(const QString& status);
using OnPasswordChangedFn = void(const std::optional<QString>& accessToken,
                                 const std::optional<QString>& refreshToken, int64_t expiresIn,
                                 const std::optional<QString>& error);
using OnEmailChangedFn = void(const QString& status, const QString& error);
using OnECHBlockedFn = void();
using OnPushRegisteredFn = void(const QString& first, const QString& second);
using OnCallStatusFn = void(const QString& callId, const QString& state);
using OnDocumentFn = void(const QString& document);
using OnDocumentBytesFn = void(const QString& document, const std::optional<QByteArray>& bytes);

using OnCallInviteFn = void(const QString& callId, const QString& callerId, const QString& roomId,
                            const QString& kind);
using OnCallReasonFn = void(const QString& callId, const QString& reason);
using OnCallRedirectFn = void(const QString& callId, const QString& address);
using OnCallInviteAckFn = void(const QString& callId, const QString& calleeId,
                               const QString& roomId, const QString& kind);
using OnCallAnsweredFn = void(const QString& callId, const QString& roomId);
using OnCallEscalationFailedFn = void(const QString& roomId, const QString& operation,
                                      const QString& reason);
using OnCallNeedsConsentFn = void(const QString& first, const QString& second);

using OnAudioFrameFn = void(uint32_t streamId, uint32_t sequence, uint32_t presentationTime,
                            const QByteArray& payload);
using OnVideoFrameFn = void(uint32_t streamId, uint32_t sequence, uint32_t presentationTime,
                            bool keyframe, const QByteArray& payload);
using OnLogFn = void(const QString& level, const QString& line);

// The lock and closed flag every storage carries. Storages are always owned
// by shared pointers, so that an event in flight can hold its own reference.
struct StorageState : std::enable_shared_from_this<StorageState> {
  virtual ~StorageState() = default;
  mutable std::mutex lock;
  bool closed = false;
};

class LogCallbackStorage : public StorageState {
 public:
  Handler<OnLogFn> _onLog;
};

class CallbackStorage : public StorageState {
 public:
  // Set once by the client right after creation; used only to report a
  // message that found no handler.
  std::weak_ptr<LogCallbackStorage> log;

  Handler<OnConnectFn> _onConnect;
  Handler<TokenProviderFn> _tokenProvider;
  Handler<OnDisconnectFn> _onDisconnect;
  Handler<OnConnectionLostFn> _onConnectionLost;
  Handler<OnMessageFn> _onMessage;
  Handler<OnMessageDeletedFn> _onMessageDeleted;
  Handler<OnMessageSentFn> _onMessageSent;
  Handler<OnPresenceFn> _onPresence;
  Handler<OnDirectTypingFn> _onDirectTyping;
  Handler<OnMessageEventFn> _onMessageEvent;
  Handler<OnGroupFn> _onGroup;
  Handler<OnChatClearedFn> _onChatCleared;
  Handler<OnFileAvailFn> _onFileAvail;
  Handler<OnFileReceivedFn> _onFileReceived;
  Handler<OnProgressFn> _onProgress;
  Handler<OnFileCancelFn> _onFileCancel;
  Handler<OnOperationErrorFn> _onOperationError;
  Handler<OnUserSearchResultFn> _onUserSearchResult;
  Handler<OnAccountDeletedFn> _onAccountDeleted;
  Handler<OnPasswordChangedFn> _onPasswordChanged;
  Handler<OnEmailChangedFn> _onEmailChanged;
  Handler<OnECHBlockedFn> _onECHBlocked;
  Handler<OnPushRegisteredFn> _onPushRegistered;
  Handler<OnCallStatusFn> _onCallStatus;
  Handler<OnDocumentFn> _onProfileResult;
  Handler<OnDocumentBytesFn> _onProfileMediaResult;
  Handler<OnDocumentBytesFn> _onAvatarResult;
  Handler<OnDocumentFn> _onContactsChanges;
};

class CallCallbackStorage : public StorageState {
 public:
  Handler<OnCallInviteFn> _onCallInvite;
  Handler<OnCallReasonFn> _onCallCancelled;
  Handler<OnCallRedirectFn> _onCallRedirect;
  Handler<OnCallInviteAckFn> _onCallInviteAck;
  Handler<OnCallAnsweredFn> _onCallAnswered;
  Handler<OnCallReasonFn> _onCallEnded;
  Handler<OnCallReasonFn> _onCallTimeout;
  Handler<OnCallEscalationFailedFn> _onCallEscalationFailed;
  Handler<OnCallNeedsConsentFn> _onCallNeedsConsent;
};

// Audio and video handlers run on the SDK's received-media thread and must be
// safe to call off the main thread.
class MediaCallbackStorage : public StorageState {
 public:
  Handler<OnAudioFrameFn> _onAudioFrame;
  Handler<OnVideoFrameFn> _onVideoFrame;
};

// The handler in `slot`, or none when the storage is closed or the slot empty.
template <typename S, typename H>
H loadHandler(const S& storage, H S::*slot) {
  std::lock_guard<std::mutex> g(storage.lock);
  if (storage.closed) return nullptr;
  return storage.*slot;
}

// Installs `handler` (none empties the slot) unless the storage is closed.
// Returns what the caller must drop after releasing its own locks: the
// previous handler, or `handler` itself when the storage is closed.
template <typename S, typename H>
[[nodiscard]] H storeHandler(S& storage, H S::*slot, H handler) {
  std::lock_guard<std::mutex> g(storage.lock);
  if (storage.closed) return handler;
  return std::exchange(storage.*slot, std::move(handler));
}

inline void markClosed(StorageState& storage) {
  std::lock_guard<std::mutex> g(storage.lock);
  storage.closed = true;
}

inline bool isClosed(const StorageState& storage) {
  std::lock_guard<std::mutex> g(storage.lock);
  return storage.closed;
}

// Keeps closed storages alive for the rest of the process. Thread-safe.
void retireStorages(std::vector<std::shared_ptr<StorageState>> storages);

}  // namespace kandro::app
