// KandroClient: the call requests, passed to the C interface with the
// caller's texts as UTF-8.
#include <vector>

#include "app/client/kandro_client.h"
#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// A mutable copy for the C interface, which copies the text before it returns.
}  // namespace

int KandroClient::startCall(const QString& calleeId, const QString& roomId, const QString& kind) {
  auto a = cstr(calleeId), b = cstr(roomId), c = cstr(kind);
  return Kandro_StartCall(handle_.load(), a.data(), b.data(), c.data());
}

int KandroClient::answerCall(const QString& callId, const QString& roomId, const QString& kind,
                             uint32_t streamId) {
  auto a = cstr(callId), b = cstr(roomId), c = cstr(kind);
  return Kandro_AnswerCall(handle_.load(), a.data(), b.data(), c.data(), streamId);
}

int KandroClient::joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId) {
  auto a = cstr(callId), b = cstr(roomId);
  return Kandro_JoinCallMedia(handle_.load(), a.data(), b.data(), streamId);
}

int KandroClient::cancelCall(const QString& callId, const QString& roomId, const QString& reason) {
  auto a = cstr(callId), b = cstr(roomId), c = cstr(reason);
  return Kandro_CancelCall(handle_.load(), a.data(), b.data(), c.data());
}

int KandroClient::hangUp(uint32_t streamId) { return Kandro_HangUp(handle_.load(), streamId); }

int KandroClient::joinRoom(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_JoinRoom(handle_.load(), a.data());
}

int KandroClient::leaveRoom(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_LeaveRoom(handle_.load(), a.data());
}

int KandroClient::confirmClearCall(const QString& roomId) {
  auto a = cstr(roomId);
  return Kandro_ConfirmClearCall(handle_.load(), a.data());
}

std::optional<std::string> KandroClient::callSecurity() {
  char* s = Kandro_CallSecurity(handle_.load());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

int KandroClient::callInviteEncrypted(const QString& callId) {
  auto a = cstr(callId);
  return Kandro_CallInviteEncrypted(handle_.load(), a.data());
}

int KandroClient::sendAudioFrame(uint32_t streamId, uint32_t timestampMs, const uint8_t* data,
                                 int length) {
  // The SDK copies the bytes; it takes them through a non-const pointer.
  return Kandro_SendAudioFrame(handle_.load(), streamId, timestampMs, const_cast<uint8_t*>(data),
                               length);
}

int KandroClient::sendVideoFrame(uint32_t streamId, uint32_t timestampMs, bool keyframe,
                                 const uint8_t* data, int length) {
  return Kandro_SendVideoFrame(handle_.load(), streamId, timestampMs, keyframe ? 1 : 0,
                               const_cast<uint8_t*>(data), length);
}

int64_t KandroClient::videoTarget() { return Kandro_VideoTarget(handle_.load()); }

void KandroClient::setAudioBitrateRange(int32_t bitsPerSecond) {
  Kandro_SetAudioBitrateRange(handle_.load(), bitsPerSecond);
}

void KandroClient::setVideoBitrateRange(int32_t floorBps, int32_t startBps, int32_t ceilingBps) {
  Kandro_SetVideoBitrateRange(handle_.load(), floorBps, startBps, ceilingBps);
}

int64_t KandroClient::videoQualityStepSize(int32_t step) {
  return Kandro_VideoQualityStepSize(step);
}

int32_t KandroClient::videoQualityCeiling(int32_t width, int32_t height) {
  return Kandro_VideoQualityCeiling(width, height);
}

int32_t KandroClient::videoQualityFloor() { return Kandro_VideoQualityFloor(); }

}  // namespace kandro::app
