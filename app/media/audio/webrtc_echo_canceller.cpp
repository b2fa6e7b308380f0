// The echo canceller over the WebRTC audio processing module: the desktop
// echo canceller with its delay estimator (the speaker's latency is not
// known here) and the extended filter for long rooms.
//
// The module runs on the microphone's thread alone: the speaker's frames
// wait in a FarEndQueue and are analysed there just before the next
// microphone frame, so the speaker's real-time thread never waits for the
// module's work on a microphone frame, and the module's state stays in one
// thread's caches.
#include <cstdio>
#include <memory>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "app/media/audio/echo_canceller.h"
#include "app/media/audio/far_end_queue.h"

namespace kandro::media {
namespace {

constexpr int kRate = 48000;

class WebRtcEchoCanceller final : public EchoCanceller {
 public:
  explicit WebRtcEchoCanceller(std::unique_ptr<webrtc::AudioProcessing> apm)
      : apm_(std::move(apm)) {}

  void analyzeFarEnd(std::span<const float> frame) override { farEnd_.push(frame); }

  void processNearEnd(std::span<float> frame) override {
    if (frame.size() != kFrameSamples) return;
    farEnd_.drain([this](std::span<const float> played) {
      const float* channels[] = {played.data()};
      apm_->AnalyzeReverseStream(channels, kFrameSamples, kRate, webrtc::AudioProcessing::kMono);
    });
    const float* in[] = {frame.data()};
    float* out[] = {frame.data()};
    // The delay estimator finds the real delay; this is only its start.
    apm_->set_stream_delay_ms(0);
    apm_->ProcessStream(in, kFrameSamples, kRate, webrtc::AudioProcessing::kMono, kRate,
                        webrtc::AudioProcessing::kMono, out);
  }

 private:
  FarEndQueue farEnd_{kFrameSamples};
  std::unique_ptr<webrtc::AudioProcessing> apm_;  // the microphone's thread
};

}  // namespace

std::unique_ptr<EchoCanceller> makeWebRtcEchoCanceller() {
  webrtc::Config config;
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
  if (!apm) {
    std::fprintf(stderr, "echo canceller: the audio processing module could not be made\n");
    return nullptr;
  }
  if (apm->Initialize(kRate, kRate, kRate, webrtc::AudioProcessing::kMono,
                      webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono) != 0 ||
      apm->echo_cancellation()->enable_drift_compensation(false) != 0 ||
      apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) !=
          0 ||
      apm->echo_cancellation()->Enable(true) != 0 || apm->high_pass_filter()->Enable(true) != 0) {
    std::fprintf(stderr, "echo canceller: the audio processing module refused its settings\n");
    return nullptr;
  }
  return std::make_unique<WebRtcEchoCanceller>(std::move(apm));
}

}  // namespace kandro::media
