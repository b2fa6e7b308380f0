#include "app/calls/kandro_call_client.h"

#include <limits>

#include "app/client/kandro_client.h"

namespace kandro::calls {

bool KandroCallMediaPort::sendAudioFrame(uint32_t streamID, uint32_t timestampMs,
                                         std::span<const uint8_t> packet) {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  if (!c || packet.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  return c->calls().sendAudioFrame(streamID, timestampMs, packet.data(),
                                   static_cast<int>(packet.size())) == 0;
}

int64_t KandroCallMediaPort::videoTarget() {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  return c ? c->calls().videoTarget() : -1;
}

void KandroCallMediaPort::setAudioBitrateRange(int32_t bitsPerSecond) {
  if (std::shared_ptr<app::KandroClient> c = client_.lock())
    c->calls().setAudioBitrateRange(bitsPerSecond);
}

int32_t KandroVideoCallPort::sendVideoFrame(uint32_t streamID, uint32_t ptsMs, bool keyframe,
                                            std::span<const uint8_t> bytes) {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  if (!c) return -1;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return -3;
  return c->calls().sendVideoFrame(streamID, ptsMs, keyframe, bytes.data(),
                                   static_cast<int>(bytes.size()));
}

media::VideoTarget KandroVideoCallPort::videoTarget() {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  const app::VideoSendTarget t = app::decodeVideoTarget(c ? c->calls().videoTarget() : -1);
  media::VideoTarget out;
  out.bitrate = t.bitrate;
  out.frameDivisor = t.frameDivisor == 0 ? 1 : t.frameDivisor;
  out.paused = t.paused;
  if (t.qualityStep) out.qualityStep = static_cast<int32_t>(*t.qualityStep);
  return out;
}

void KandroVideoCallPort::setVideoBitrateRange(int32_t floor, int32_t start, int32_t ceiling) {
  if (std::shared_ptr<app::KandroClient> c = client_.lock()) {
    c->calls().setVideoBitrateRange(floor, start, ceiling);
  }
}

int64_t KandroVideoQualityTable::stepSize(int32_t rung) const {
  return app::ClientCalls::videoQualityStepSize(rung);
}
int32_t KandroVideoQualityTable::ceiling(int32_t width, int32_t height) const {
  return app::ClientCalls::videoQualityCeiling(width, height);
}
int32_t KandroVideoQualityTable::floor() const { return app::ClientCalls::videoQualityFloor(); }

KandroCallClient::KandroCallClient(std::weak_ptr<app::KandroClient> client)
    : client_(client),
      port_(std::make_shared<KandroCallMediaPort>(client)),
      videoPort_(std::make_shared<KandroVideoCallPort>(client)) {}

bool KandroCallClient::alive() const { return !client_.expired(); }

uint64_t KandroCallClient::handle() const {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  return c ? c->handle() : 0;
}

void KandroCallClient::setCallEvents(CallEvents e) {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  if (!c) return;
  c->handlers().setOnCallInvite(std::move(e.invite));
  c->handlers().setOnCallCancelled(std::move(e.cancelled));
  c->handlers().setOnCallAnswered(std::move(e.answered));
  c->handlers().setOnCallEnded(std::move(e.ended));
  c->handlers().setOnCallTimeout(std::move(e.timeout));
  c->handlers().setOnCallNeedsConsent(std::move(e.needsConsent));
  c->handlers().setOnCallEscalationFailed(std::move(e.escalationFailed));
  c->handlers().setOnAudioFrame(std::move(e.audioFrame));
  c->handlers().setOnVideoFrame(std::move(e.videoFrame));
}

#define KANDRO_CALL(expr)                                \
  std::shared_ptr<app::KandroClient> c = client_.lock(); \
  return c ? (expr) : -1

int KandroCallClient::startCall(const QString& peerId, const QString& roomId, const QString& kind) {
  KANDRO_CALL(c->calls().startCall(peerId, roomId, kind));
}
int KandroCallClient::cancelCall(const QString& callId, const QString& roomId,
                                 const QString& reason) {
  KANDRO_CALL(c->calls().cancelCall(callId, roomId, reason));
}
int KandroCallClient::confirmClearCall(const QString& roomId) {
  KANDRO_CALL(c->calls().confirmClearCall(roomId));
}
int KandroCallClient::hangUp(uint32_t streamId) { KANDRO_CALL(c->calls().hangUp(streamId)); }
int KandroCallClient::joinRoom(const QString& roomId) { KANDRO_CALL(c->calls().joinRoom(roomId)); }
int KandroCallClient::leaveRoom(const QString& roomId) {
  KANDRO_CALL(c->calls().leaveRoom(roomId));
}
int KandroCallClient::answerCall(const QString& callId, const QString& roomId, const QString& kind,
                                 uint32_t streamId) {
  KANDRO_CALL(c->calls().answerCall(callId, roomId, kind, streamId));
}
int KandroCallClient::joinCallMedia(const QString& callId, const QString& roomId,
                                    uint32_t streamId) {
  KANDRO_CALL(c->calls().joinCallMedia(callId, roomId, streamId));
}
int KandroCallClient::callInviteEncrypted(const QString& callId) {
  KANDRO_CALL(c->calls().callInviteEncrypted(callId));
}

#undef KANDRO_CALL

std::optional<QString> KandroCallClient::callSecurity() {
  std::shared_ptr<app::KandroClient> c = client_.lock();
  if (!c) return std::nullopt;
  std::optional<std::string> s = c->calls().callSecurity();
  if (!s) return std::nullopt;
  return QString::fromStdString(*s);
}

}  // namespace kandro::calls
