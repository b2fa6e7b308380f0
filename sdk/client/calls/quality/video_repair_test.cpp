// Loss repair on a manual clock: frames released strictly in order, missing
// ones asked for once, holds that end on repair, on give-up or on too many
// frames outstanding, the round trip that sets the hold, NACK spacing by the
// timer, the keyframe skip, the bypass paths and the per-call reset.
#include "sdk/client/calls/quality/video_repair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "sdk/client/calls/quality/repair_rig_for_test.h"

namespace kandro::client {
namespace {

using std::chrono::milliseconds;
using testsupport::fragmentExt;
using testsupport::RepairRig;

constexpr uint32_t kStream = 0x51;

std::vector<uint32_t> seqsOf(const VideoRepair::Nack& n) {
  std::vector<uint32_t> out;
  for (const auto& f : n.frames) out.push_back(f.Seq);
  return out;
}

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> out;
  for (uint32_t s = from; s <= to; ++s) out.push_back(s);
  return out;
}

// One step of a script: a fragment arriving at `atMs`, or the repair timer
// running (its due time must be `atMs`), and what the step must give.
struct Step {
  enum class Op { Fragment, Timer };
  int atMs = 0;
  Op op = Op::Fragment;
  uint32_t seq = 0;
  uint8_t index = 0;
  bool last = true;
  bool keyframe = false;
  std::vector<uint32_t> delivered{};  // frames repair hands on in this step
  std::vector<uint32_t> nacked{};     // frames the step's NACK names
  std::optional<int> dueMs{};         // the timer's due time after the step
};
constexpr auto kTimer = Step::Op::Timer;

struct Script {
  const char* name;
  std::vector<Step> steps;
  RepairCounts counts;
  uint32_t unrepaired;
  VideoReceives::Counts admitted;
};

void run(const Script& script) {
  SCOPED_TRACE(script.name);
  RepairRig rig;
  for (size_t i = 0; i < script.steps.size(); ++i) {
    const Step& st = script.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(st.atMs) + " ms");
    const size_t before = rig.delivered.size();
    VideoRepair::Nack nack;
    if (st.op == kTimer) {
      ASSERT_TRUE(rig.due);
      ASSERT_EQ(*rig.due, rig.t0 + milliseconds(st.atMs));
      nack = rig.fireTimer();
    } else {
      rig.at(milliseconds(st.atMs));
      nack = rig.fragment(kStream, st.seq, fragmentExt(st.index, st.last, st.keyframe),
                          std::vector<uint8_t>(10, static_cast<uint8_t>(st.seq)));
    }
    EXPECT_EQ(std::vector<uint32_t>(rig.delivered.begin() + before, rig.delivered.end()),
              st.delivered);
    EXPECT_EQ(seqsOf(nack), st.nacked);
    if (!nack.frames.empty()) {
      EXPECT_EQ(nack.stream, kStream);
    }
    if (st.dueMs) {
      ASSERT_TRUE(rig.due);
      EXPECT_EQ(*rig.due, rig.t0 + milliseconds(*st.dueMs));
    }
  }
  EXPECT_EQ(rig.repair.counts(), script.counts);
  EXPECT_EQ(rig.repair.losses().unrepaired, script.unrepaired);
  EXPECT_EQ(rig.admission.counts(), script.admitted);
}

TEST(VideoRepair, Scripts) {
  const std::vector<Script> scripts = {
      {"a lost frame repaired within the hold, then a hold of 1.5 round trips",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 0, .seq = 2, .delivered = {2}},
           // The first fragment of 4 shows 3 missing: a 150 ms hold and a NACK.
           {.atMs = 10, .seq = 4, .last = false, .nacked = {3}, .dueMs = 160},
           // 4 completes and is held; a second NACK may go 60 ms after the first.
           {.atMs = 20, .seq = 4, .index = 1, .dueMs = 70},
           // 3 comes 40 ms after its NACK: 3 and 4 go on, in order.
           {.atMs = 50, .seq = 3, .delivered = {3, 4}},
           // The timer armed before finds nothing to do.
           {.atMs = 70, .op = kTimer},
           // With a 40 ms round trip the next hold is 60 ms.
           {.atMs = 100, .seq = 6, .nacked = {5}, .dueMs = 160},
           {.atMs = 160, .op = kTimer, .delivered = {6}},
       },
       {2, 1, 40 + 60},
       1,
       {5, 1, 0, false}},
      {"a frame that never comes is given up when the hold ends",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 0, .seq = 2, .delivered = {2}},
           {.atMs = 10, .seq = 4, .nacked = {3}, .dueMs = 160},
           {.atMs = 160, .op = kTimer, .delivered = {4}},
           // Too late: handed on at once, and admission refuses it.
           {.atMs = 200, .seq = 3, .delivered = {3}},
       },
       {1, 0, 150},
       1,
       {3, 1, 1, false}},
      {"the newest frame, still arriving, is not asked for",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 5, .seq = 2, .last = false},
           {.atMs = 10, .seq = 3, .last = false, .nacked = {2}, .dueMs = 160},
           {.atMs = 20, .seq = 2, .index = 1, .delivered = {2}},
           // 3 is now the frame waited for; the NACK of 3 waits for spacing.
           {.atMs = 30, .seq = 4, .last = false, .dueMs = 70},
           {.atMs = 70, .op = kTimer, .nacked = {3}, .dueMs = 130},
       },
       {2, 1, 10},
       0,
       {2, 0, 0, false}},
      {"a second gap 30 ms after a NACK is asked for by the timer, 60 ms after it",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 0, .seq = 3, .nacked = {2}, .dueMs = 150},
           {.atMs = 20, .seq = 2, .delivered = {2, 3}},
           // Round trip 20 ms: a 60 ms hold, counted from when a NACK may go.
           {.atMs = 30, .seq = 5, .dueMs = 60},
           {.atMs = 60, .op = kTimer, .nacked = {4}, .dueMs = 120},
           {.atMs = 120, .op = kTimer, .delivered = {5}},
       },
       {2, 1, 20 + 90},
       1,
       {4, 1, 0, false}},
      {"a keyframe beyond a gap releases what is held and skips the rest",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 5, .seq = 3, .nacked = {2}, .dueMs = 155},
           {.atMs = 10, .seq = 4, .last = false},
           {.atMs = 15, .seq = 6, .keyframe = true, .delivered = {3, 6}},
           {.atMs = 20, .seq = 7, .delivered = {7}},
       },
       {1, 0, 10},
       0,
       {4, 3, 0, false}},
      {"12 frames outstanding keep the hold",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 0, .seq = 2, .delivered = {2}},
           {.atMs = 10, .seq = 4, .nacked = {3}, .dueMs = 160},
           {.atMs = 20, .seq = 15, .last = false, .dueMs = 70},
           {.atMs = 70, .op = kTimer, .nacked = range(5, 14), .dueMs = 160},
       },
       {2, 0, 0},
       0,
       {2, 0, 0, false}},
      {"13 frames outstanding end the hold at once",
       {
           {.atMs = 0, .seq = 1, .delivered = {1}},
           {.atMs = 0, .seq = 2, .delivered = {2}},
           {.atMs = 10, .seq = 4, .nacked = {3}, .dueMs = 160},
           // 3 is given up; 5 to 16 are 12 outstanding behind 4, so a new hold
           // waits for them.
           {.atMs = 20, .seq = 16, .last = false, .delivered = {4}, .dueMs = 70},
       },
       {1, 0, 10},
       1,
       {3, 1, 0, false}},
  };
  for (const auto& s : scripts) run(s);
}

TEST(VideoRepair, HoldFollowsTheRoundTrip) {
  struct Case {
    int roundTripMs;
    int wantMs;
  };
  const Case cases[] = {{0, 150}, {20, 60}, {40, 60}, {100, 150}, {166, 249}, {400, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roundTripMs);
    EXPECT_EQ(VideoRepair::holdFor(milliseconds(c.roundTripMs)), milliseconds(c.wantMs));
  }
}

TEST(VideoRepair, RoundTripIsSmoothed) {
  RepairRig rig;
  rig.fragment(kStream, 1, 0x02, {1});
  // Samples of 40, 58 and 21 ms, each within its hold: 40, then
  // (3 * 40 + 58) / 4 = 44.5, then (3 * 44.5 + 21) / 4 = 38.625.
  uint32_t seq = 1;
  for (int sampleMs : {40, 58, 21}) {
    rig.fragment(kStream, seq + 2, 0x02, {1});  // seq + 1 missing: NACKed now
    rig.at(rig.clock.now() - rig.t0 + milliseconds(sampleMs));
    rig.fragment(kStream, seq + 1, 0x02, {1});
    rig.at(rig.clock.now() - rig.t0 + milliseconds(100));
    seq += 2;
  }
  EXPECT_EQ(rig.repair.roundTrip(), std::chrono::microseconds(38625));
  EXPECT_EQ(rig.repair.counts().repaired, 3u);
  EXPECT_EQ(rig.delivered, range(1, 7));
}

TEST(VideoRepair, NackEntriesSayWhatEachFrameLacks) {
  RepairRig rig;
  rig.fragment(kStream, 1, 0x02, {1});
  rig.fragment(kStream, 3, fragmentExt(0, false, false), {1});
  rig.fragment(kStream, 3, fragmentExt(1, false, false), {1});
  rig.fragment(kStream, 3, fragmentExt(3, false, false), {1});
  rig.fragment(kStream, 4, fragmentExt(0, false, false), {1});
  rig.fragment(kStream, 4, fragmentExt(2, true, false), {1});
  auto nack = rig.fragment(kStream, 6, fragmentExt(0, false, false), {1});
  // The first NACK (for 2) went with the first fragment of 3.
  EXPECT_TRUE(nack.frames.empty());
  rig.at(milliseconds(60));
  nack = rig.fireTimer();
  const std::vector<frame::MediaNackFrame> want = {
      {3, uint64_t{1} << 2, 4, false},  // 0, 1, 3 here, no last mark
      {4, uint64_t{1} << 1, 0, false},  // 0 and the last, 2, here
      {5, 0, 0, true},                  // nothing here
  };
  EXPECT_EQ(nack.frames, want);
  // A NACK goes to the peer as media feedback of kind "nack".
  const auto fb = nackFeedback(nack.frames);
  EXPECT_EQ(fb.Kind, "nack");
  EXPECT_EQ(fb.Frames, want);
  EXPECT_EQ(fb.IntervalMs, 0u);
}

TEST(VideoRepair, BypassPathsDeliverAsFramesComplete) {
  struct Case {
    const char* name;
    RepairPath path;
    uint32_t wantBypassed;
    concurrency::Duration wantFirstBypass;
  };
  const Case cases[] = {
      {"before the peer's first report", RepairPath::Direct, 0, {}},
      {"while the link is congested", RepairPath::Congested, 3, milliseconds(20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RepairRig rig;
    rig.at(milliseconds(5));
    rig.fragment(kStream, 1, 0x02, {1});
    rig.at(milliseconds(25));
    rig.fragment(kStream, 3, 0x02, {3}, c.path);
    rig.at(milliseconds(30));
    rig.fragment(kStream, 2, fragmentExt(0, false, false), {2}, c.path);
    rig.fragment(kStream, 2, fragmentExt(1, true, false), {2}, c.path);
    // As they complete, out of order, with no NACK and no hold.
    EXPECT_EQ(rig.delivered, (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_FALSE(rig.due);
    EXPECT_EQ(rig.repair.counts(), RepairCounts{});
    const auto lost = rig.repair.losses();
    EXPECT_EQ(lost.bypassed, c.wantBypassed);
    EXPECT_EQ(lost.firstBypass, c.wantFirstBypass);
    // Repair did not move: 2 is still the frame it waits for.
    rig.fragment(kStream, 2, 0x02, {2});
    EXPECT_EQ(rig.delivered.back(), 2u);
    EXPECT_EQ(rig.delivered.size(), 4u);
  }
}

TEST(VideoRepair, PathFollowsFeedbackAndCongestion) {
  EXPECT_EQ(repairPathFor(false, 5, false), RepairPath::Direct);
  EXPECT_EQ(repairPathFor(true, 0, true), RepairPath::Direct);
  EXPECT_EQ(repairPathFor(true, 1, false), RepairPath::Repair);
  EXPECT_EQ(repairPathFor(true, 1, true), RepairPath::Congested);
}

TEST(VideoRepair, LossMilestonesAndTheResetPerCall) {
  RepairRig rig;
  rig.at(milliseconds(100));
  rig.fragment(kStream, 1, 0x02, {1});
  rig.at(milliseconds(200));
  rig.fragment(kStream, 3, 0x02, {3});  // 2 missing
  rig.fireTimer();                      // given up at 350 ms: the 1st
  rig.at(milliseconds(1000));
  rig.fragment(kStream, 13, 0x02, {13});                          // 4 to 12 missing: held, NACKed
  rig.fragment(kStream, 17, fragmentExt(0, false, false), {17});  // 13 outstanding
  auto lost = rig.repair.losses();
  EXPECT_EQ(lost.unrepaired, 10u);
  EXPECT_EQ(lost.firstUnrepaired, milliseconds(250));
  EXPECT_EQ(lost.tenthUnrepaired, milliseconds(900));
  EXPECT_EQ(rig.delivered, (std::vector<uint32_t>{1, 3, 13}));

  // Another stream starts over: what is held for the first one is dropped.
  rig.fragment(kStream, 15, 0x02, {15});
  rig.fragment(kStream + 1, 40, 0x02, {40});
  EXPECT_EQ(rig.delivered.back(), 40u);
  rig.fragment(kStream, 14, 0x02, {14});  // the first stream again: starts at 14
  EXPECT_EQ(rig.delivered.back(), 14u);

  EXPECT_EQ(rig.repair.take(), (RepairCounts{2, 0, 150}));
  EXPECT_EQ(rig.repair.counts(), RepairCounts{});
  EXPECT_EQ(rig.repair.losses(), RepairLosses{});
  EXPECT_EQ(rig.repair.roundTrip(), concurrency::Duration::zero());
  // A timer that still runs after the reset finds nothing to do.
  EXPECT_TRUE(rig.repair.timeout(rig.clock.now()).frames.empty());

  // The next call: its first frame goes on at once; milestones count from it.
  rig.at(milliseconds(5000));
  rig.fragment(kStream, 100, 0x02, {1});
  rig.fragment(kStream, 102, 0x02, {1});
  rig.fireTimer();
  EXPECT_EQ(rig.repair.counts(), (RepairCounts{1, 0, 150}));
  lost = rig.repair.losses();
  EXPECT_EQ(lost.unrepaired, 1u);
  EXPECT_EQ(lost.firstUnrepaired, milliseconds(150));
}

// The media loop and the repair timer on two threads, and the statistics
// read from a third: frames still reach admission one at a time and in
// order.
TEST(VideoRepair, FragmentsTimerAndReadersOnThreads) {
  concurrency::ManualClock clock;
  VideoReassembler reassembler(std::make_shared<logger::SilentLogger>());
  VideoReceives admission;
  std::vector<uint32_t> delivered;  // written under the repair lock only
  VideoRepair repair(VideoRepair::Hooks{
      [&](uint32_t stream, uint32_t seq) {
        const auto m = reassembler.missing(stream, seq);
        return frame::MediaNackFrame{seq, m.missing, m.from, m.whole};
      },
      [&](uint32_t stream, HeldVideoFrame f) {
        admission.admitVideoFrame(stream, f.h.Seq, f.keyframe, true, clock.now());
        delivered.push_back(f.h.Seq);
      },
      [](concurrency::Duration) {}});

  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done.load()) repair.timeout(clock.now());
  });
  std::thread reader([&] {
    while (!done.load()) {
      (void)repair.counts();
      (void)repair.losses();
      (void)admission.counts();
    }
  });
  std::mt19937 rng(3);
  std::bernoulli_distribution lose(0.1);
  for (uint32_t seq = 1; seq <= 2000; ++seq) {
    clock.advance(milliseconds(33));
    for (uint8_t i = 0; i < 3; ++i) {
      if (lose(rng)) continue;
      auto whole = reassembler.AddFragment(kStream, seq, fragmentExt(i, i == 2, false), {i});
      std::optional<std::vector<uint8_t>> bytes;
      if (whole) bytes = std::move(whole->bytes);
      repair.fragment(RepairPath::Repair, kStream, seq, seq, false, std::move(bytes), clock.now());
    }
  }
  clock.advance(std::chrono::seconds(1));
  repair.fragment(RepairPath::Repair, kStream, 3000, 3000, true, std::vector<uint8_t>{1},
                  clock.now());
  done = true;
  timer.join();
  reader.join();

  ASSERT_FALSE(delivered.empty());
  for (size_t i = 1; i < delivered.size(); ++i) ASSERT_LT(delivered[i - 1], delivered[i]);
  EXPECT_EQ(delivered.back(), 3000u);
  const auto counts = admission.counts();
  EXPECT_EQ(counts.delivered, delivered.size());
  EXPECT_EQ(counts.late, 0u);
}

}  // namespace
}  // namespace kandro::client
