// `ClientCalls`: the call requests of one KandroClient, part of the client:
// starting, answering, joining, cancelling and hanging up calls, the rooms,
// the call's security, the frames sent and the video regulator's target and
// ranges.
//
// Texts are UTF-8, passed unchanged; the SDK's status codes are answered.
// Frames are copied by the SDK before the call returns.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

namespace kandro::app {

// The send target of a call's video regulator, unpacked from the SDK's
// packed value (a negative value means there is none: these defaults). A
// plain value; decodeVideoTarget is a pure function.
struct VideoSendTarget {
  uint32_t bitrate = 0;       // bits per second
  uint32_t frameDivisor = 1;  // never 0
  bool paused = false;
  std::optional<uint32_t> qualityStep;
  uint32_t audioLossPercent = 0;
  uint32_t audioBitrate = 0;  // bits per second
};
VideoSendTarget decodeVideoTarget(int64_t packed);

class ClientCalls {
 public:
  explicit ClientCalls(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  ClientCalls(const ClientCalls&) = delete;
  ClientCalls& operator=(const ClientCalls&) = delete;

  int startCall(const QString& calleeId, const QString& roomId, const QString& kind);
  int answerCall(const QString& callId, const QString& roomId, const QString& kind,
                 uint32_t streamId);
  int joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId);
  int cancelCall(const QString& callId, const QString& roomId, const QString& reason);
  int hangUp(uint32_t streamId);
  int joinRoom(const QString& roomId);
  int leaveRoom(const QString& roomId);
  // 1 when the held invite of the room was sent in the clear.
  int confirmClearCall(const QString& roomId);
  // "pending", "encrypted" or "clear"; none for an unknown handle.
  std::optional<std::string> callSecurity();
  // 1 encrypted, 0 not, -1 unknown.
  int callInviteEncrypted(const QString& callId);
  int sendAudioFrame(uint32_t streamId, uint32_t timestampMs, const uint8_t* data, int length);
  int sendVideoFrame(uint32_t streamId, uint32_t timestampMs, bool keyframe, const uint8_t* data,
                     int length);
  int64_t videoTarget();
  void setAudioBitrateRange(int32_t bitsPerSecond);
  void setVideoBitrateRange(int32_t floorBps, int32_t startBps, int32_t ceilingBps);
  // The SDK's fixed video quality values, which need no client.
  static int64_t videoQualityStepSize(int32_t step);
  static int32_t videoQualityCeiling(int32_t width, int32_t height);
  static int32_t videoQualityFloor();

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app
