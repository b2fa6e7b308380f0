// The peer's audio on its way into a call's jitter buffer: only the frames
// of the peer's stream and of the current media start get there, and only
// they count as media that arrived.
#include "app/calls/received_call_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/media/audio/audio_jitter_buffer.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::calls {
namespace {

constexpr int64_t kCall = 1;
constexpr uint32_t kPeer = 9;

// 20 ms of a tone each, numbered from 0.
std::vector<std::vector<uint8_t>> tonePackets(int n) {
  std::unique_ptr<media::OpusEncoder> encoder = media::OpusEncoder::create(48000, 1);
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < n; ++i) {
    std::vector<int16_t> tone(960);
    for (size_t k = 0; k < tone.size(); ++k) {
      const double t = static_cast<double>(static_cast<size_t>(i) * 960 + k) / 48000.0;
      tone[k] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
    }
    std::vector<uint8_t> out(1500);
    const int bytes = opus_encode(encoder->handle(), tone.data(), 960, out.data(),
                                  static_cast<opus_int32>(out.size()));
    out.resize(static_cast<size_t>(std::max(bytes, 0)));
    packets.push_back(std::move(out));
  }
  return packets;
}

class ReceivedCallAudioTest : public ::testing::Test {
 protected:
  ReceivedCallAudioTest() {
    ReceivedCallAudio::Hooks hooks;
    hooks.onMain = [](std::function<void()> work) { work(); };
    hooks.mediaArrived = [this](int64_t generation) { arrived_.push_back(generation); };
    hooks.clock = [this] { return now_; };
    audio_ = std::make_unique<ReceivedCallAudio>(std::move(hooks));
    jitter_ = std::make_unique<media::AudioJitterBuffer>(media::OpusDecoder::create(48000, 1),
                                                         [this](media::PcmFrame pcm) {
                                                           std::lock_guard lk(mu_);
                                                           if (pcm.size() == 960) ++decoded_;
                                                           cv_.notify_all();
                                                         });
  }
  ~ReceivedCallAudioTest() override {
    audio_->stop();
    jitter_.reset();
  }

  void startCall(int64_t generation) {
    audio_->startMedia(generation, 700);
    audio_->setRunning(true);
    audio_->setJitterBuffer(jitter_.get());
  }
  // Frames `first` to `last` of the tone, their sequence numbers and sender
  // times following on from one another whichever stream carries them.
  void receive(uint32_t stream, int first, int last, int64_t generation) {
    for (int i = first; i <= last; ++i) {
      audio_->receive(stream, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i * 20),
                      packets_[static_cast<size_t>(i)], generation);
    }
  }
  void advance(double seconds) {
    now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
  }
  // The frames the jitter buffer played from packets, once it has decoded
  // nine: six packets, then concealment of what never came.
  int64_t playedOfNine() {
    std::unique_lock lk(mu_);
    EXPECT_TRUE(cv_.wait_for(lk, std::chrono::seconds(10), [this] { return decoded_ >= 9; }));
    lk.unlock();
    return jitter_->takeCounters().played;
  }

  const std::vector<std::vector<uint8_t>> packets_ = tonePackets(12);
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
  std::vector<int64_t> arrived_;
  std::unique_ptr<ReceivedCallAudio> audio_;
  std::mutex mu_;
  std::condition_variable cv_;
  int decoded_ = 0;  // guarded by mu_
  std::unique_ptr<media::AudioJitterBuffer> jitter_;
};

// Another stream in the call's room (the peer's second device, a stream a
// relay mixed up) is not the peer: its audio is never played with the
// peer's, and does not count as the peer's media.
TEST_F(ReceivedCallAudioTest, OnlyThePeersStreamIsPlayed) {
  startCall(kCall);
  receive(kPeer, 0, 5, kCall);
  ASSERT_EQ(audio_->remoteStream(), kPeer);
  EXPECT_EQ(arrived_, std::vector<int64_t>{kCall});
  advance(ReceivedCallAudio::kArrivalNoteSeconds);
  receive(11, 6, 11, kCall);
  EXPECT_EQ(audio_->remoteStream(), kPeer);
  EXPECT_EQ(arrived_, std::vector<int64_t>{kCall}) << "another stream's audio counted as media";
  EXPECT_EQ(playedOfNine(), 6) << "another stream's audio was played";
}

// A frame read for the previous media start that reaches the received audio
// after the next one started (the media thread read the generation just
// before the start) never plays in the new call.
TEST_F(ReceivedCallAudioTest, AFrameOfThePreviousMediaStartIsNotPlayedInTheNext) {
  startCall(kCall);
  audio_->stop();
  startCall(kCall + 1);
  receive(kPeer, 0, 5, kCall + 1);
  advance(ReceivedCallAudio::kArrivalNoteSeconds);
  receive(kPeer, 6, 11, kCall);
  EXPECT_EQ(arrived_, std::vector<int64_t>{kCall + 1});
  EXPECT_EQ(playedOfNine(), 6) << "the previous call's audio was played";
}

// Between a media start and the call running, or once it stopped running,
// nothing that arrives is taken: not even the stream it came on.
TEST_F(ReceivedCallAudioTest, FramesWhileTheCallDoesNotRunAreNotTaken) {
  startCall(kCall);
  audio_->setRunning(false);
  receive(kPeer, 0, 5, kCall);
  EXPECT_EQ(audio_->remoteStream(), std::nullopt);
  EXPECT_TRUE(arrived_.empty());
  audio_->setRunning(true);
  receive(12, 6, 11, kCall);
  EXPECT_EQ(audio_->remoteStream(), 12u);
  EXPECT_EQ(arrived_, std::vector<int64_t>{kCall});
}

}  // namespace
}  // namespace kandro::calls
