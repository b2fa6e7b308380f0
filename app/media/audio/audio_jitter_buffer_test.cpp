#include "app/media/audio/audio_jitter_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "app/media/audio/audio_backlog_tracker.h"
#include "app/media/audio/audio_test_support.h"

namespace kandro::media {
namespace {

using Kind = AudioPlayoutQueue::Action::Kind;

TEST(PlayoutPacerTest, TurnsFollowTheClockAndStallsAreWrittenOff) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, int64_t>> fires;  // (ms, turns expected)
  };
  const Case cases[] = {
      {"every 10 ms: nothing at the first fire, then a turn every second fire",
       {{10, 0}, {20, 0}, {30, 1}, {40, 0}, {50, 1}, {60, 0}, {70, 1}}},
      {"a fire 50 ms late runs two turns", {{10, 0}, {60, 2}, {70, 1}, {80, 0}}},
      {"a 1 s stall runs 5 turns, then one per 20 ms again",
       {{10, 0}, {30, 1}, {1030, 5}, {1040, 0}, {1050, 1}, {1060, 0}, {1070, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayoutPacer pacer;
    for (const auto& [at, turns] : c.fires) {
      SCOPED_TRACE(at);
      EXPECT_EQ(pacer.fire(at), turns);
    }
  }
  PlayoutPacer pacer;
  (void)pacer.fire(0);
  EXPECT_EQ(pacer.fire(1000), 5);
  EXPECT_EQ(pacer.turnsTaken(), 50);
}

TEST(AudioBacklogTrackerTest, AdmitsUpTo600MsScheduledAndNeverGoesNegative) {
  AudioBacklogTracker t;
  EXPECT_TRUE(t.admit(28800, 48000));  // 600 ms
  EXPECT_DOUBLE_EQ(t.scheduledMs(), 600);
  EXPECT_TRUE(t.admit(960, 48000));  // tested before adding: at exactly 600 it passes
  EXPECT_DOUBLE_EQ(t.scheduledMs(), 620);
  t.reset();
  EXPECT_TRUE(t.admit(28824, 48000));  // 600.5 ms
  EXPECT_FALSE(t.admit(960, 48000));
  EXPECT_DOUBLE_EQ(t.scheduledMs(), 600.5);
  t.release(100.5);
  EXPECT_DOUBLE_EQ(t.scheduledMs(), 500);
  t.release(1000);
  EXPECT_DOUBLE_EQ(t.scheduledMs(), 0);
}

// Speech packets of an encoder with the given in-band FEC and expected loss.
std::vector<std::vector<uint8_t>> speechPackets(int fec, int loss) {
  const auto wav = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  const auto pcm = testing::toPcm16(wav.samples);
  auto enc = OpusEncoder::create(48000.0, 1);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_BITRATE_REQUEST, 24000);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_INBAND_FEC_REQUEST, fec);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, loss);
  std::vector<std::vector<uint8_t>> out;
  for (size_t at = 0; at + 960 <= pcm.size(); at += 960) {
    std::vector<uint8_t> p(4096);
    const int n = opus_encode(enc->handle(), pcm.data() + at, 960, p.data(), 4096);
    p.resize(static_cast<size_t>(std::max(n, 0)));
    out.push_back(std::move(p));
  }
  return out;
}

TEST(AudioJitterCoreTest, TurnsDecodeWhatThePullSays) {
  const auto fecPackets = speechPackets(1, 20);
  const auto plainPackets = speechPackets(0, 0);
  auto frameOf = [](AudioJitterCore& core, Kind kind, const std::vector<uint8_t>& packet) {
    return core.decodeTurn({std::nullopt, {kind, packet}});
  };
  {
    SCOPED_TRACE("recover without redundancy conceals and does not count");
    AudioJitterCore core(OpusDecoder::create(48000, 1), {});
    ASSERT_TRUE(frameOf(core, Kind::play, plainPackets[40]).has_value());
    const auto f = frameOf(core, Kind::recover, plainPackets[42]);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->size(), 960u);
    EXPECT_EQ(core.takeCounters().recovered, 0);
  }
  {
    SCOPED_TRACE("recover with redundancy counts");
    AudioJitterCore core(OpusDecoder::create(48000, 1), {});
    int recovered = 0;
    for (size_t i = 30; i < 60; i += 2) {
      ASSERT_TRUE(frameOf(core, Kind::play, fecPackets[i]).has_value());
      if (opusPacketHasLbrr(fecPackets[i + 2]) == 1) ++recovered;
      ASSERT_TRUE(frameOf(core, Kind::recover, fecPackets[i + 2]).has_value());
    }
    EXPECT_GT(recovered, 0);
    EXPECT_EQ(core.takeCounters().recovered, recovered);
  }
  {
    SCOPED_TRACE("a refused packet is concealed; a skipped one yields no extra frame");
    AudioJitterCore core(OpusDecoder::create(48000, 1), {});
    ASSERT_TRUE(frameOf(core, Kind::play, plainPackets[40]).has_value());
    const auto f = frameOf(core, Kind::play, {1, 2, 3});
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->size(), 960u);
    const auto skip = core.decodeTurn({plainPackets[41], {Kind::play, plainPackets[42]}});
    ASSERT_TRUE(skip.has_value());
    EXPECT_EQ(skip->size(), 960u);
    EXPECT_FALSE(frameOf(core, Kind::silence, {}).has_value());
  }
  {
    SCOPED_TRACE("without a decoder nothing comes out");
    AudioJitterCore core(nullptr, {});
    EXPECT_FALSE(frameOf(core, Kind::conceal, {}).has_value());
    EXPECT_FALSE(frameOf(core, Kind::play, plainPackets[40]).has_value());
    EXPECT_FALSE(frameOf(core, Kind::recover, fecPackets[41]).has_value());
  }
}

// A sender emits one packet per 20 ms; the network loses 5 %, delays each by
// up to 60 ms and holds 2 % back by 100 ms more. Fires come every 10 ms.
TEST(AudioJitterCoreTest, LossyJitteryLinkGivesOneFrameEveryTurn) {
  const auto packets = speechPackets(1, 20);
  ASSERT_GT(packets.size(), 200u);
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  std::multimap<double, uint32_t> arrivals;  // arrival ms → number
  std::vector<bool> lost(packets.size(), false);
  int lostCount = 0, lostRuns = 0;
  for (uint32_t k = 0; k < packets.size(); ++k) {
    if (unit(rng) < 0.05) {
      lost[k] = true;
      ++lostCount;
      if (k == 0 || !lost[k - 1]) ++lostRuns;
      continue;
    }
    double delay = 30.0 + 60.0 * unit(rng);
    if (unit(rng) < 0.02) delay += 100.0;
    arrivals.emplace(1000.0 + 20.0 * k + delay, k);
  }
  ASSERT_FALSE(lost[0]);
  ASSERT_GT(lostCount, 0);

  std::vector<size_t> frames;
  AudioJitterCore core(OpusDecoder::create(48000, 1),
                       [&](PcmFrame f) { frames.push_back(f.size()); });
  int64_t turnsChecked = 0;
  const double end = 1000.0 + 20.0 * static_cast<double>(packets.size()) + 400.0;
  for (double now = 1000.0; now <= end; now += 10.0) {
    while (!arrivals.empty() && arrivals.begin()->first <= now) {
      const uint32_t k = arrivals.begin()->second;
      core.push(k, packets[k], arrivals.begin()->first);
      arrivals.erase(arrivals.begin());
    }
    const int64_t turnsBefore = core.pacer().turnsTaken();
    const size_t framesBefore = frames.size();
    core.fire(now);
    // Once playing, and while packets are in hand, every turn gives a frame.
    if (framesBefore > 0 && core.queue().stored() > 0) {
      const int64_t turns = core.pacer().turnsTaken() - turnsBefore;
      ASSERT_EQ(static_cast<int64_t>(frames.size() - framesBefore), turns) << "at " << now;
      turnsChecked += turns;
    }
  }
  EXPECT_GT(turnsChecked, static_cast<int64_t>(packets.size()) * 9 / 10);
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](size_t n) { return n == 960; }));

  const auto c = core.takeCounters();
  // Every packet that arrived was played, skipped, late or trimmed.
  EXPECT_EQ(c.played + c.skipped + c.late + c.overflowed,
            static_cast<int64_t>(packets.size()) - lostCount);
  EXPECT_GE(c.concealed, lostRuns);
  EXPECT_LE(c.concealed, lostCount + c.late);
  EXPECT_GT(c.recovered, 0);
  EXPECT_LE(c.recovered, c.concealed);
  EXPECT_GE(c.targetPeakMs, 80);  // 60 ms of spread and more
  EXPECT_EQ(core.takeCounters(), AudioPlayoutQueue::Counters{});
}

TEST(AudioJitterBufferTest, DecodesOnItsOwnThreadAndHandsOverCountersOnce) {
  const auto packets = speechPackets(0, 0);
  // Six packets played and three concealed frames after them: nothing plays
  // after the ninth frame.
  std::promise<std::thread::id> decodedOn;
  int frames = 0;
  auto buffer = std::make_unique<AudioJitterBuffer>(OpusDecoder::create(48000, 1), [&](PcmFrame f) {
    if (f.size() == 960 && ++frames == 9) decodedOn.set_value(std::this_thread::get_id());
  });
  for (uint32_t k = 0; k < 6; ++k) buffer->push(k, packets[k + 20]);
  auto future = decodedOn.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
  const auto first = buffer->takeCounters();
  EXPECT_EQ(first.played, 6);
  const auto second = buffer->takeCounters();
  EXPECT_EQ(second.played, 0);
  EXPECT_EQ(second.targetSumMs, 0);
  buffer.reset();  // joins the thread; nothing runs after this
}

}  // namespace
}  // namespace kandro::media
