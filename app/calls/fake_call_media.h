// Stand-in media for calls run in tests and benchmarks: devices whose
// microphone speaks a recorded signal at real-time pace, whose speaker
// records what it plays and whose camera shows moving bars with a burned-in
// picture number; and the bookkeeping of those numbers on both ends of a
// call (what one side sent, what the other decoded).
//
// Thread safety: the devices are used by the call model as any devices are;
// the recordings and the counter logs may be read from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "app/calls/call_client.h"
#include "app/calls/call_media_devices.h"
#include "app/calls/kandro_call_client.h"
#include "app/media/audio/paced_audio_devices.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/moving_bars_camera.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::calls::testing {

inline constexpr int kSignInWaitMs = 60000;

// A client of `token` signed in over WebSockets to the loopback service at
// `wsAddr`, its connect run off the main thread while the main thread's
// events run; null when it does not connect in time.
std::shared_ptr<app::KandroClient> signInToLoopback(const std::string& wsAddr, const char* token,
                                                    const QString& downloadDir);
// Closes `client`, running the main thread's events until it is closed;
// false when that takes too long.
bool closeClient(app::KandroClient& client);

// The picture numbers seen in decoded pictures, in the order they came.
class CounterLog {
 public:
  void add(uint32_t counter);
  std::vector<uint32_t> counters() const;

 private:
  mutable std::mutex mu_;
  std::vector<uint32_t> counters_;  // guarded by mu_
};

// Every picture `decoder` delivers adds its number to `log`.
void logCounters(media::H264Decoder& decoder, std::shared_ptr<CounterLog> log);

class FakeCallMediaDevices final : public CallMediaDevices {
 public:
  // `voice`: what the microphone of every call speaks (48 kHz mono).
  // `keepRecordings` false: the speakers only count what they play.
  explicit FakeCallMediaDevices(std::vector<float> voice, bool keepRecordings = true)
      : voice_(std::move(voice)), keepRecordings_(keepRecordings) {}

  std::unique_ptr<media::DuplexAudioEngine> makeAudioEngine() override;
  media::VideoSource* camera() override { return &camera_; }
  const media::VideoQualityTable* qualityTable() override { return &table_; }
  std::optional<media::CameraDevice> preferredCamera() override {
    return media::testing::MovingBarsCamera::device();
  }

  // The devices of the latest call (kept after its engine is gone).
  std::shared_ptr<media::testing::PacedMicrophone> microphone() const { return microphone_; }
  std::shared_ptr<media::testing::RecordingSpeaker> speaker() const { return speaker_; }
  media::testing::MovingBarsCamera& bars() { return camera_; }

 private:
  std::vector<float> voice_;
  bool keepRecordings_;
  std::shared_ptr<media::testing::PacedMicrophone> microphone_;
  std::shared_ptr<media::testing::RecordingSpeaker> speaker_;
  media::testing::MovingBarsCamera camera_;
  KandroVideoQualityTable table_;
};

// The call client of one side, whose video port also decodes every picture
// it hands to the SDK, so that the pictures sent are known by number.
class CountingCallClient final : public CallClient {
 public:
  explicit CountingCallClient(std::shared_ptr<KandroCallClient> inner);

  std::shared_ptr<CounterLog> sent() const { return sent_; }
  // From now on the video port takes no picture (its sends fail, as with the
  // camera gone); once this returns, `sent()` holds every picture the SDK
  // took.
  void stopSendingVideo();

  bool alive() const override { return inner_->alive(); }
  uint64_t handle() const override { return inner_->handle(); }
  void setCallEvents(CallEvents events) override { inner_->setCallEvents(std::move(events)); }
  int startCall(const QString& peerId, const QString& roomId, const QString& kind) override {
    return inner_->startCall(peerId, roomId, kind);
  }
  int cancelCall(const QString& callId, const QString& roomId, const QString& reason) override {
    return inner_->cancelCall(callId, roomId, reason);
  }
  int confirmClearCall(const QString& roomId) override { return inner_->confirmClearCall(roomId); }
  std::optional<QString> callSecurity() override { return inner_->callSecurity(); }
  int hangUp(uint32_t streamId) override { return inner_->hangUp(streamId); }
  int joinRoom(const QString& roomId) override { return inner_->joinRoom(roomId); }
  int leaveRoom(const QString& roomId) override { return inner_->leaveRoom(roomId); }
  int answerCall(const QString& callId, const QString& roomId, const QString& kind,
                 uint32_t streamId) override {
    return inner_->answerCall(callId, roomId, kind, streamId);
  }
  int joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId) override {
    return inner_->joinCallMedia(callId, roomId, streamId);
  }
  int callInviteEncrypted(const QString& callId) override {
    return inner_->callInviteEncrypted(callId);
  }
  std::shared_ptr<media::CallMediaPort> mediaPort() override { return inner_->mediaPort(); }
  std::shared_ptr<media::VideoCallPort> videoPort() override { return videoPort_; }

 private:
  std::shared_ptr<KandroCallClient> inner_;
  std::shared_ptr<CounterLog> sent_ = std::make_shared<CounterLog>();
  std::shared_ptr<media::VideoCallPort> videoPort_;
};

}  // namespace kandro::calls::testing
