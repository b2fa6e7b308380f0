// The client front's call signalling: each operation hands on to the call
// part (calls/call_signalling.cpp, calls/call_consent.cpp).
#include "sdk/client/client.h"

namespace kandro::client {

Status Client::StartCall(const std::string& calleeID, const std::string& roomID,
                         const std::string& kind) {
  return calls_.startCall(calleeID, roomID, kind);
}
Status Client::AnswerCall(const std::string& callID, const std::string& roomID,
                          const std::string& kind, uint32_t streamID) {
  return calls_.answerCall(callID, roomID, kind, streamID);
}
Status Client::JoinCallMedia(const std::string& callID, const std::string& roomID,
                             uint32_t streamID) {
  return calls_.joinCallMedia(callID, roomID, streamID);
}
Status Client::HangUp(uint32_t streamID, std::function<void()> done) {
  return calls_.hangUp(streamID, std::move(done));
}
Status Client::CancelCall(const std::string& callID, const std::string& roomID,
                          const std::string& reason) {
  return calls_.cancelCall(callID, roomID, reason);
}
Status Client::QueryCallStatus(const std::string& callID) { return calls_.queryCallStatus(callID); }
Status Client::ConfirmClearCall(const std::string& roomID) {
  return calls_.confirmClearCall(roomID);
}
Status Client::SendAudioFrame(uint32_t streamID, uint32_t pts, std::span<const uint8_t> data) {
  return calls_.sendAudioFrame(streamID, pts, data);
}
void Client::OnAudioFrame(Calls::AudioHandler h) { calls_.OnAudioFrame(std::move(h)); }
Status Client::SendVideoFrame(uint32_t streamID, uint32_t pts, bool keyframe,
                              std::span<const uint8_t> data) {
  return calls_.sendVideoFrame(streamID, pts, keyframe, data);
}
void Client::OnVideoFrame(Calls::VideoHandler h) { calls_.OnVideoFrame(std::move(h)); }
void Client::SetVideoBitrateRange(int floor, int start, int ceiling) {
  calls_.regulator().setRange(floor, start, ceiling);
}
void Client::SetAudioBitrateRange(int bps) { calls_.regulator().setAudioRange(bps); }
client::VideoTarget Client::VideoTarget() { return calls_.videoTarget(); }
client::CallStats Client::CallStats() { return calls_.callStats(); }
void Client::OnCallNeedsConsent(std::function<void(const std::string&, const std::string&)> h) {
  calls_.OnCallNeedsConsent(std::move(h));
}

}  // namespace kandro::client
