#include "app/client/callback_entries.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>

#include "app/client/callback_storage.h"
#include "app/client/kandro_client_internal.h"
#include "internal/json/json_reader.h"

namespace kandro::app::entries {
namespace {

std::mutex suspectMu;
std::function<void(const QString&)>& suspectRecorder() {
  static std::function<void(const QString&)> recorder;
  return recorder;
}

QString text(const char* s, const char* fallback = "") {
  return QString::fromUtf8(s != nullptr ? s : fallback);
}

// The text as valid UTF-8, whatever the bytes: a malformed sequence reads as
// U+FFFD (the document form's reader refuses one).
std::string utf8(const char* s) { return QString::fromUtf8(s != nullptr ? s : "").toStdString(); }

std::optional<QByteArray> bytes(const unsigned char* data, int length) {
  if (data == nullptr || length <= 0) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(data), length);
}

template <typename S>
std::shared_ptr<S> storageOf(void* ctx) {
  auto* raw = static_cast<S*>(ctx);
  return std::static_pointer_cast<S>(raw->shared_from_this());
}

// The common course: on the main thread, read the handler of `slot` unless the
// storage is closed, and call it with the copied values.
template <typename S, typename H, typename... Args>
void deliver(void* ctx, H S::*slot, Args... args) {
  if (ctx == nullptr) return;
  std::shared_ptr<S> storage = storageOf<S>(ctx);
  postToMainThread([storage = std::move(storage), slot, args...]() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (H handler = loadHandler(*storage, slot)) (*handler)(args...);
  });
}

// A message with no handler is reported through the log group while both
// storages are open.
void reportDroppedMessage(const CallbackStorage& storage, const std::string& messageId,
                          const std::string& sender) {
  std::shared_ptr<LogCallbackStorage> log = storage.log.lock();
  if (!log) return;
  Handler<OnLogFn> onLog = loadHandler(*log, &LogCallbackStorage::_onLog);
  if (!onLog) return;
  (*onLog)(QStringLiteral("ERROR"), QStringLiteral("message ") + QString::fromStdString(messageId) +
                                        QStringLiteral(" from ") + QString::fromStdString(sender) +
                                        QStringLiteral(" dropped: no message handler yet"));
}

// Whether `document` is within the limits of callback documents. One over
// them is refused like a malformed one, and leaves a debug line in the log
// group (on the main thread, while both storages are open) that names the
// record: "client: group notice refused: document nested too deep".
bool withinDocumentLimits(void* ctx, const char* document, const char* record) {
  kandro::json::ParseError refused;
  if (kandro::json::withinLimits(document, kCallbackDocumentLimits, &refused)) {
    return true;
  }
  std::shared_ptr<CallbackStorage> storage = storageOf<CallbackStorage>(ctx);
  const QString line = QStringLiteral("client: ") + QString::fromLatin1(record) +
                       QStringLiteral(" refused: ") + QString::fromStdString(refused.detail);
  postToMainThread([storage = std::move(storage), line] {
    if (isClosed(*storage)) return;
    std::shared_ptr<LogCallbackStorage> log = storage->log.lock();
    if (!log) return;
    if (Handler<OnLogFn> onLog = loadHandler(*log, &LogCallbackStorage::_onLog)) {
      (*onLog)(QStringLiteral("DEBUG"), line);
    }
  });
  return false;
}

void deliverMessage(void* ctx, std::string sender, std::string target, std::string messageId,
                    std::string body, int64_t ts, std::vector<store::TextEntity> entities) {
  std::shared_ptr<CallbackStorage> storage = storageOf<CallbackStorage>(ctx);
  postToMainThread([storage = std::move(storage), sender = std::move(sender),
                    target = std::move(target), messageId = std::move(messageId),
                    body = std::move(body), ts, entities = std::move(entities)]() {
    bool closed = false;
    Handler<OnMessageFn> handler;
    {
      std::lock_guard<std::mutex> g(storage->lock);
      closed = storage->closed;
      if (!closed) handler = storage->_onMessage;
    }
    if (closed) return;
    if (!handler) {
      reportDroppedMessage(*storage, messageId, sender);
      return;
    }
    (*handler)(sender, target, messageId, body, ts, entities);
  });
}

// Decodes `document` (NULL reads as `nullText`, or ends the call when
// `nullText` is null) and delivers the record to `slot`; a document that does
// not decode or is over the limits is dropped.
template <typename T, typename H>
void deliverDocument(void* ctx, const char* document, const char* nullText, const char* record,
                     Result<T> (*decode)(std::string_view), H CallbackStorage::*slot) {
  if (ctx == nullptr) return;
  if (document == nullptr && nullText == nullptr) return;
  if (document != nullptr && !withinDocumentLimits(ctx, document, record)) return;
  Result<T> decoded = decode(document != nullptr ? document : nullText);
  if (!decoded.ok()) return;
  deliver(ctx, slot, std::move(*decoded));
}

}  // namespace

void installSuspectMessageRecorder(std::function<void(const QString&)> record) {
  std::lock_guard<std::mutex> g(suspectMu);
  suspectRecorder() = std::move(record);
}

void onConnect(void* ctx) { deliver(ctx, &CallbackStorage::_onConnect); }
void onConnectionLost(void* ctx) { deliver(ctx, &CallbackStorage::_onConnectionLost); }

void onDisconnect(char* reason, void* ctx) {
  deliver(ctx, &CallbackStorage::_onDisconnect, text(reason));
}

void onMessage(char* sender, char* target, char* messageId, char* body, long long ts, void* ctx) {
  if (ctx == nullptr) return;
  deliverMessage(ctx, utf8(sender), utf8(target), utf8(messageId), utf8(body),
                 static_cast<int64_t>(ts), {});
}

void onMessageJSON(char* document, void* ctx) {
  if (ctx == nullptr || document == nullptr) return;
  if (!withinDocumentLimits(ctx, document, "message")) return;
  Result<Payload> decoded = decodePayload(document);
  if (!decoded.ok()) return;
  Payload& p = *decoded;
  if (p.security && *p.security == "suspect") {
    std::function<void(const QString&)> record;
    {
      std::lock_guard<std::mutex> g(suspectMu);
      record = suspectRecorder();
    }
    if (record) record(QString::fromStdString(p.messageId));
  }
  deliverMessage(ctx, std::move(p.sender), std::move(p.target), std::move(p.messageId),
                 std::move(p.body), p.ts,
                 std::move(p.entities).value_or(std::vector<store::TextEntity>{}));
}

void onFileAvailable(char* fileId, char* fileName, long long size, char* senderId,
                     char* recipientId, void* ctx) {
  deliver(ctx, &CallbackStorage::_onFileAvail, text(fileId), text(fileName),
          static_cast<int64_t>(size), text(senderId), text(recipientId));
}

void onFileReceived(char* fileId, char* fileName, char* localPath, void* ctx) {
  deliver(ctx, &CallbackStorage::_onFileReceived, text(fileId), text(fileName), text(localPath));
}

void onProgress(char* key, char* direction, long long done, long long total, void* ctx) {
  deliver(ctx, &CallbackStorage::_onProgress, text(key), text(direction),
          static_cast<int64_t>(done), static_cast<int64_t>(total));
}

void onFileCancel(char* key, char* reason, void* ctx) {
  deliver(ctx, &CallbackStorage::_onFileCancel, text(key), text(reason));
}

void onOperationError(int code, char* message, void* ctx) {
  deliver(ctx, &CallbackStorage::_onOperationError, static_cast<int32_t>(code), text(message));
}

void onUserSearchResult(char* document, void* ctx) {
  if (ctx == nullptr) return;
  QStringList matches;
  std::vector<GroupInfoWire> channels;
  // Over the limits reads as not decoding: two empty lists.
  if (document != nullptr) (void)withinDocumentLimits(ctx, document, "user search result");
  Result<UserSearchResultPayload> decoded =
      decodeUserSearchResultPayload(document != nullptr ? document : "{}");
  if (decoded.ok()) {
    if (decoded->matches) {
      for (const std::string& m : *decoded->matches) matches.push_back(QString::fromStdString(m));
    }
    if (decoded->channels) channels = std::move(*decoded->channels);
  }
  deliver(ctx, &CallbackStorage::_onUserSearchResult, std::move(matches), std::move(channels));
}

void onMessageDeleted(char* document, void* ctx) {
  deliverDocument(ctx, document, "{}", "deleted message", &decodeMessageDeletedPayload,
                  &CallbackStorage::_onMessageDeleted);
}

void onMessageEvent(char* document, void* ctx) {
  deliverDocument(ctx, document, nullptr, "message event", &decodeMessageEventPayload,
                  &CallbackStorage::_onMessageEvent);
}

void onGroup(char* document, void* ctx) {
  deliverDocument(ctx, document, nullptr, "group notice", &decodeGroupNotice,
                  &CallbackStorage::_onGroup);
}

void onChatCleared(char* document, void* ctx) {
  deliverDocument(ctx, document, "{}", "cleared chat", &decodeChatClearedPayload,
                  &CallbackStorage::_onChatCleared);
}

void onMessageSent(char* messageId, void* ctx) {
  if (messageId == nullptr) return;
  deliver(ctx, &CallbackStorage::_onMessageSent, text(messageId));
}

void onPresence(char* userId, int online, long long lastSeen, void* ctx) {
  if (userId == nullptr) return;
  std::optional<QDateTime> seen;
  if (lastSeen > 0) {
    seen = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(lastSeen), QTimeZone::utc());
  }
  deliver(ctx, &CallbackStorage::_onPresence, text(userId), online != 0, std::move(seen));
}

void onTyping(char* roomId, char* userId, int state, void* ctx) {
  if (userId == nullptr) return;
  // Group typing (a room id) belongs to the group notices, not to direct chats.
  if (roomId != nullptr && roomId[0] != '\0') return;
  deliver(ctx, &CallbackStorage::_onDirectTyping, text(userId),
          peerActivityFromTypingState(static_cast<int32_t>(state)));
}

void onPasswordChanged(char* document, void* ctx) {
  if (ctx == nullptr) return;
  std::optional<QString> access, refresh, error;
  int64_t expiresIn = 0;
  // Over the limits reads as not decoding: no tokens, no error.
  if (document != nullptr) (void)withinDocumentLimits(ctx, document, "password change result");
  Result<PasswordChangedPayload> decoded =
      decodePasswordChangedPayload(document != nullptr ? document : "{}");
  if (decoded.ok()) {
    if (decoded->accessToken) access = QString::fromStdString(*decoded->accessToken);
    if (decoded->refreshToken) refresh = QString::fromStdString(*decoded->refreshToken);
    if (decoded->error) error = QString::fromStdString(*decoded->error);
    expiresIn = decoded->expiresIn.value_or(0);
  }
  deliver(ctx, &CallbackStorage::_onPasswordChanged, std::move(access), std::move(refresh),
          expiresIn, std::move(error));
}

void onAccountDeleted(char* status, void* ctx) {
  deliver(ctx, &CallbackStorage::_onAccountDeleted, text(status));
}

void onEmailChanged(char* status, char* error, void* ctx) {
  deliver(ctx, &CallbackStorage::_onEmailChanged, text(status), text(error));
}

char* tokenProvider(void* ctx) {
  if (ctx == nullptr) return nullptr;
  auto* storage = static_cast<CallbackStorage*>(ctx);
  Handler<TokenProviderFn> provider = loadHandler(*storage, &CallbackStorage::_tokenProvider);
  if (!provider) return nullptr;
  std::optional<QString> answer = (*provider)();
  if (!answer) return nullptr;
  return ::strdup(answer->toUtf8().constData());
}

void onPushRegistered(char* first, char* second, void* ctx) {
  deliver(ctx, &CallbackStorage::_onPushRegistered, text(first), text(second));
}

void onECHBlocked(void* ctx) { deliver(ctx, &CallbackStorage::_onECHBlocked); }

void onCallStatus(char* callId, char* state, void* ctx) {
  deliver(ctx, &CallbackStorage::_onCallStatus, text(callId), text(state));
}

void onProfileResult(char* document, void* ctx) {
  deliver(ctx, &CallbackStorage::_onProfileResult, text(document, "{}"));
}

void onAvatarResult(char* document, unsigned char* data, int length, void* ctx) {
  deliver(ctx, &CallbackStorage::_onAvatarResult, text(document, "{}"), bytes(data, length));
}

void onProfileMediaResult(char* document, unsigned char* data, int length, void* ctx) {
  deliver(ctx, &CallbackStorage::_onProfileMediaResult, text(document, "{}"), bytes(data, length));
}

void onContactsChanges(char* document, void* ctx) {
  deliver(ctx, &CallbackStorage::_onContactsChanges, text(document, "{}"));
}

void onLog(char* level, char* line, void* ctx) {
  deliver(ctx, &LogCallbackStorage::_onLog, text(level, "INFO"), text(line));
}

void onCallInvite(char* callId, char* callerId, char* roomId, char* kind, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallInvite, text(callId), text(callerId), text(roomId),
          text(kind));
}

void onCallCancelled(char* callId, char* reason, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallCancelled, text(callId), text(reason, "unknown"));
}

void onCallRedirect(char* callId, char* address, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallRedirect, text(callId), text(address));
}

void onCallInviteAck(char* callId, char* calleeId, char* roomId, char* kind, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallInviteAck, text(callId), text(calleeId), text(roomId),
          text(kind));
}

void onCallAnswered(char* callId, char* roomId, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallAnswered, text(callId), text(roomId));
}

void onCallEnded(char* callId, char* reason, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallEnded, text(callId), text(reason, "hangup"));
}

void onCallTimeout(char* callId, char* reason, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallTimeout, text(callId), text(reason, "timeout"));
}

void onCallEscalationFailed(char* roomId, char* operation, char* reason, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallEscalationFailed, text(roomId), text(operation),
          text(reason));
}

void onCallNeedsConsent(char* first, char* second, void* ctx) {
  deliver(ctx, &CallCallbackStorage::_onCallNeedsConsent, text(first), text(second));
}

void onAudioFrame(unsigned int streamId, unsigned int sequence, unsigned int presentationTime,
                  unsigned char* data, int length, void* ctx) {
  if (ctx == nullptr || data == nullptr || length <= 0) return;
  auto* storage = static_cast<MediaCallbackStorage*>(ctx);
  Handler<OnAudioFrameFn> handler = loadHandler(*storage, &MediaCallbackStorage::_onAudioFrame);
  if (!handler) return;
  const QByteArray payload(reinterpret_cast<const char*>(data), length);
  (*handler)(streamId, sequence, presentationTime, payload);
}

void onVideoFrame(unsigned int streamId, unsigned int sequence, unsigned int presentationTime,
                  int keyframe, unsigned char* data, int length, void* ctx) {
  if (ctx == nullptr || data == nullptr || length <= 0) return;
  auto* storage = static_cast<MediaCallbackStorage*>(ctx);
  Handler<OnVideoFrameFn> handler = loadHandler(*storage, &MediaCallbackStorage::_onVideoFrame);
  if (!handler) return;
  const QByteArray payload(reinterpret_cast<const char*>(data), length);
  (*handler)(streamId, sequence, presentationTime, keyframe != 0, payload);
}

}  // namespace kandro::app::entries
