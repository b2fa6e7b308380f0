// The call requests, passed to the C interface with the caller's texts as
// UTF-8.
#include "app/client/client_calls.h"

#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

VideoSendTarget decodeVideoTarget(int64_t packed) {
  VideoSendTarget t;
  if (packed < 0) return t;
  const auto v = static_cast<uint64_t>(packed);
  t.bitrate = static_cast<uint32_t>(v & 0xffffffffu);
  t.frameDivisor = static_cast<uint32_t>((v >> 32) & 0xffu);
  if (t.frameDivisor == 0) t.frameDivisor = 1;
  t.paused = ((v >> 40) & 1u) != 0;
  const auto step = static_cast<uint32_t>((v >> 41) & 0xfu);
  if (step != 0) t.qualityStep = step - 1;
  t.audioLossPercent = static_cast<uint32_t>((v >> 48) & 0xffu);
  t.audioBitrate = static_cast<uint32_t>((v >> 56) & 0x7fu) * 1000u;
  return t;
}

int ClientCalls::startCall(const QString& calleeId, const QString& roomId, const QString& kind) {
  auto a = cstr(calleeId), b = cstr(roomId), c = cstr(kind);
  return Kandro_StartCall(handle_.load(), a.data(), b.data(), c.data());
}

int ClientCalls::answerCall(const QString& callId, const QString& roomId, const QString& kind,
                            uint32_t streamId) {
  auto a = cstr(callId), b = cstr(roomId), c = cstr(kind);
  return Kandro_AnswerCall(handle_.load(), a.data(), b.data(), c.data(), streamId);
}

int ClientCalls::joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId) {
  auto a = cstr(callId), b = cstr(roomId);
  return Kandro_JoinCallMedia(handle_.load(), a.data(), b.data(), streamId);
}

int ClientCalls::cancelCall(const QString& callId, const QString& roomId, const QString& reason) {
  auto a = cstr(callId), b = cstr(roomId), c = cstr(reason);
  return Kandro_CancelCall(handle_.load(), a.data(), b.data(), c.data());
}

int ClientCalls::hangUp(uint32_t streamId) { return Kandro_HangUp(handle_.load(), streamId); }

int ClientCalls::joinRoom(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_JoinRoom(handle_.load(), a.data());
}

int ClientCalls::leaveRoom(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_LeaveRoom(handle_.load(), a.data());
}

int ClientCalls::confirmClearCall(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_ConfirmClearCall(handle_.load(), a.data());
}

std::optional<std::string> ClientCalls::callSecurity() {
  char* s = Kandro_CallSecurity(handle_.load());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

int ClientCalls::callInviteEncrypted(const QString& callId) {
  auto a = cstr(callId);
  return Kandro_CallInviteEncrypted(handle_.load(), a.data());
}

int ClientCalls::sendAudioFrame(uint32_t streamId, uint32_t timestampMs, const uint8_t* data,
                                int length) {
  // The SDK copies the bytes; it takes them through a non-const pointer.
  return Kandro_SendAudioFrame(handle_.load(), streamId, timestampMs, const_cast<uint8_t*>(data),
                               length);
}

int ClientCalls::sendVideoFrame(uint32_t streamId, uint32_t timestampMs, bool keyframe,
                                const uint8_t* data, int length) {
  return Kandro_SendVideoFrame(handle_.load(), streamId, timestampMs, keyframe ? 1 : 0,
                               const_cast<uint8_t*>(data), length);
}

int64_t ClientCalls::videoTarget() { return Kandro_VideoTarget(handle_.load()); }

void ClientCalls::setAudioBitrateRange(int32_t bitsPerSecond) {
  Kandro_SetAudioBitrateRange(handle_.load(), bitsPerSecond);
}

void ClientCalls::setVideoBitrateRange(int32_t floorBps, int32_t startBps, int32_t ceilingBps) {
  Kandro_SetVideoBitrateRange(handle_.load(), floorBps, startBps, ceilingBps);
}

int64_t ClientCalls::videoQualityStepSize(int32_t step) {
  return Kandro_VideoQualityStepSize(step);
}

int32_t ClientCalls::videoQualityCeiling(int32_t width, int32_t height) {
  return Kandro_VideoQualityCeiling(width, height);
}

int32_t ClientCalls::videoQualityFloor() { return Kandro_VideoQualityFloor(); }

}  // namespace kandro::app
