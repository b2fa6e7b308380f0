// `CallClient`: what the call view model uses of one signed-in SDK client —
// the call requests with its handle, and one set of call event handlers. The
// app's `KandroCallClient` sits over `app::KandroClient`; tests script one.
//
// Events: the signalling handlers run on the main thread, one queued call
// per event; the audio and video frame handlers run on the SDK's
// received-media thread and must only copy and hand on.
//
// Thread safety: requests from the main thread; `mediaPort()` answers a port
// that the capture engines may use from their own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

namespace kandro::media {
class CallMediaPort;
class VideoCallPort;
}  // namespace kandro::media

namespace kandro::calls {

struct CallEvents {
  using Pair = std::function<void(const QString& first, const QString& second)>;
  std::function<void(const QString& callId, const QString& callerId, const QString& roomId,
                     const QString& kind)>
      invite;
  Pair cancelled;     // call id, reason
  Pair answered;      // call id, room id (not used)
  Pair ended;         // call id, reason
  Pair timeout;       // call id, reason
  Pair needsConsent;  // room id, reason word
  std::function<void(const QString& roomId, const QString& operation, const QString& reason)>
      escalationFailed;
  std::function<void(uint32_t streamId, uint32_t sequence, uint32_t timestampMs,
                     const QByteArray& payload)>
      audioFrame;
  std::function<void(uint32_t streamId, uint32_t sequence, uint32_t timestampMs, bool keyframe,
                     const QByteArray& payload)>
      videoFrame;
};

class CallClient {
 public:
  virtual ~CallClient() = default;

  // False once the client behind it is gone: the model then treats the
  // client as absent.
  virtual bool alive() const = 0;
  // The SDK handle; 0 before the client connected and after it closed.
  virtual uint64_t handle() const = 0;
  // Replaces every call handler at once (an empty one clears that event).
  virtual void setCallEvents(CallEvents events) = 0;

  // The SDK's status codes, unchanged (0: done or queued, unless said).
  virtual int startCall(const QString& peerId, const QString& roomId, const QString& kind) = 0;
  virtual int cancelCall(const QString& callId, const QString& roomId, const QString& reason) = 0;
  // 1: the held invite was sent.
  virtual int confirmClearCall(const QString& roomId) = 0;
  // "pending", "encrypted" or "clear"; none when the SDK answers nothing.
  virtual std::optional<QString> callSecurity() = 0;
  virtual int hangUp(uint32_t streamId) = 0;
  virtual int joinRoom(const QString& roomId) = 0;
  virtual int leaveRoom(const QString& roomId) = 0;
  virtual int answerCall(const QString& callId, const QString& roomId, const QString& kind,
                         uint32_t streamId) = 0;
  virtual int joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId) = 0;
  // 1 encrypted, 0 not, -1 unknown.
  virtual int callInviteEncrypted(const QString& callId) = 0;
  // The port through which the capture engines send this client's media.
  virtual std::shared_ptr<media::CallMediaPort> mediaPort() = 0;
  // The port through which the video capture engine sends; none: no video.
  virtual std::shared_ptr<media::VideoCallPort> videoPort() { return nullptr; }
};

}  // namespace kandro::calls
