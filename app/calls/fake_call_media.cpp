#include "app/calls/fake_call_media.h"

#include <future>

#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/platform/keychain_store.h"

namespace kandro::calls::testing {

namespace {

// Hands the devices' owner the engine's microphone and speaker while the
// test keeps reading them after the engine is gone.
class SharedMicrophone final : public media::AudioInput {
 public:
  explicit SharedMicrophone(std::shared_ptr<media::testing::PacedMicrophone> mic)
      : mic_(std::move(mic)) {}
  media::AudioFormat inputFormat() const override { return mic_->inputFormat(); }
  void installTap(size_t frames, Tap tap) override { mic_->installTap(frames, std::move(tap)); }
  void removeTap() override { mic_->removeTap(); }
  bool isRunning() const override { return mic_->isRunning(); }

 private:
  std::shared_ptr<media::testing::PacedMicrophone> mic_;
};

class SharedSpeaker final : public media::AudioOutput {
 public:
  explicit SharedSpeaker(std::shared_ptr<media::testing::RecordingSpeaker> speaker)
      : speaker_(std::move(speaker)) {}
  std::optional<std::string> start(Pull pull) override { return speaker_->start(std::move(pull)); }
  void stop() override { speaker_->stop(); }
  bool isRunning() const override { return speaker_->isRunning(); }

 private:
  std::shared_ptr<media::testing::RecordingSpeaker> speaker_;
};

// Forwards to the SDK's port and decodes each picture the SDK took.
class CountingVideoPort final : public media::VideoCallPort {
 public:
  CountingVideoPort(std::shared_ptr<media::VideoCallPort> inner, std::shared_ptr<CounterLog> sent)
      : inner_(std::move(inner)) {
    logCounters(decoder_, std::move(sent));
  }
  int32_t sendVideoFrame(uint32_t streamID, uint32_t ptsMs, bool keyframe,
                         std::span<const uint8_t> bytes) override {
    std::lock_guard<std::mutex> g(mu_);
    if (closed_) return -1;
    const int32_t status = inner_->sendVideoFrame(streamID, ptsMs, keyframe, bytes);
    if (status == 0 || status == 3) {
      decoder_.decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), keyframe, ptsMs);
    }
    return status;
  }
  // No frame reaches the SDK after this returns, and every one that did is
  // in the log.
  void close() {
    {
      std::lock_guard<std::mutex> g(mu_);
      closed_ = true;
    }
    decoder_.waitIdle();
  }
  media::VideoTarget videoTarget() override { return inner_->videoTarget(); }
  void setVideoBitrateRange(int32_t floor, int32_t start, int32_t ceiling) override {
    inner_->setVideoBitrateRange(floor, start, ceiling);
  }

 private:
  std::shared_ptr<media::VideoCallPort> inner_;
  std::mutex mu_;
  bool closed_ = false;  // guarded by mu_
  media::H264Decoder decoder_;
};

}  // namespace

std::shared_ptr<app::KandroClient> signInToLoopback(const std::string& wsAddr, const char* token,
                                                    const QString& downloadDir) {
  app::KandroClient::Config cfg;
  cfg.addr = QString::fromStdString(wsAddr);
  cfg.token = token;
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = downloadDir;
  auto client = std::make_shared<app::KandroClient>(
      cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  auto done = std::async(std::launch::async, [client] { return client->connect(); });
  if (!app::testing_support::pumpUntil(
          [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
          kSignInWaitMs)) {
    return nullptr;
  }
  return done.get().ok() ? client : nullptr;
}

bool closeClient(app::KandroClient& client) {
  bool closed = false;
  client.close([&closed] { closed = true; });
  return app::testing_support::pumpUntil([&closed] { return closed; }, kSignInWaitMs);
}

void CounterLog::add(uint32_t counter) {
  std::lock_guard<std::mutex> g(mu_);
  counters_.push_back(counter);
}

std::vector<uint32_t> CounterLog::counters() const {
  std::lock_guard<std::mutex> g(mu_);
  return counters_;
}

void logCounters(media::H264Decoder& decoder, std::shared_ptr<CounterLog> log) {
  decoder.setOnDecodedFrame([log](std::shared_ptr<const media::I420Frame> picture, uint32_t) {
    if (!picture) return;
    if (std::optional<uint32_t> n = media::testing::MovingBarsCamera::readCounter(*picture)) {
      log->add(*n);
    }
  });
}

std::unique_ptr<media::DuplexAudioEngine> FakeCallMediaDevices::makeAudioEngine() {
  microphone_ = std::make_shared<media::testing::PacedMicrophone>(voice_);
  speaker_ = std::make_shared<media::testing::RecordingSpeaker>(keepRecordings_);
  return std::make_unique<media::DuplexAudioEngine>(std::make_unique<SharedMicrophone>(microphone_),
                                                    std::make_unique<SharedSpeaker>(speaker_),
                                                    &media::makeWebRtcEchoCanceller);
}

CountingCallClient::CountingCallClient(std::shared_ptr<KandroCallClient> inner)
    : inner_(std::move(inner)),
      videoPort_(std::make_shared<CountingVideoPort>(inner_->videoPort(), sent_)) {}

void CountingCallClient::stopSendingVideo() {
  static_cast<CountingVideoPort&>(*videoPort_).close();
}

}  // namespace kandro::calls::testing
