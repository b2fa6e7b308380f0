#include "app/media/audio/audio_playout_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kandro::media {
namespace {

using Kind = AudioPlayoutQueue::Action::Kind;
using Counters = AudioPlayoutQueue::Counters;

// A scripted run: pushes (a packet's bytes are its number), pulls with the
// expected action, and checks of the depth and the due number.
struct Step {
  enum class Op { push, pull, target, next, started } op;
  uint32_t seq = 0;  // push: number; next: expected
  double at = 0;     // push: arrival ms
  Kind kind = Kind::silence;
  int packet = -1;    // pull: number carried by the action (-1: none)
  int skipped = -1;   // pull: number handed back as skipped (-1: none)
  int64_t value = 0;  // target / started
};

using Steps = std::vector<Step>;

AudioPlayoutQueue::Packet bytesOf(uint32_t seq) {
  return {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)};
}
int numberOf(const AudioPlayoutQueue::Packet& p) { return p.empty() ? -1 : p[0] | p[1] << 8; }

// Arrival times 20 ms apart per number: a constant transit, so retargets keep
// the depth where it is.
Step push(uint32_t seq, double jitterMs = 0) {
  return {Step::Op::push, seq, 20.0 * seq + 1000.0 + jitterMs};
}
Step play(int seq, int skipped = -1) { return {Step::Op::pull, 0, 0, Kind::play, seq, skipped}; }
Step recover(int seq) { return {Step::Op::pull, 0, 0, Kind::recover, seq}; }
Step conceal() { return {Step::Op::pull, 0, 0, Kind::conceal}; }
Step silence() { return {Step::Op::pull, 0, 0, Kind::silence}; }
Step target(int64_t t) { return {Step::Op::target, 0, 0, Kind::silence, -1, -1, t}; }
Step next(uint32_t n) { return {Step::Op::next, n}; }
Step started(bool s) { return {Step::Op::started, 0, 0, Kind::silence, -1, -1, s ? 1 : 0}; }

Steps concat(std::initializer_list<Steps> parts) {
  Steps out;
  for (const Steps& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Steps repeat(int n, Step s) { return Steps(static_cast<size_t>(n), s); }
// Pushes and plays first..last, one after the other.
Steps pushPlay(uint32_t first, uint32_t last, double jitterEven = 0, double jitterOdd = 0) {
  Steps out;
  for (uint32_t s = first; s <= last; ++s) {
    out.push_back(push(s, s % 2 ? jitterOdd : jitterEven));
    out.push_back(play(static_cast<int>(s)));
  }
  return out;
}
// Playback started on 1..3 and drained: the store is empty, next is 4.
const Steps kStartedAndDrained = {push(1), push(2), push(3), play(1), play(2), play(3)};

struct Case {
  std::string name;
  Steps steps;
  Counters counters;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"buffers to the target depth of 3, then plays from the lowest number",
                 {push(2), silence(), push(3), silence(), push(1), started(false), play(1),
                  started(true), play(2), play(3)},
                 {.played = 3, .targetSumMs = 180}});
  out.push_back({"packets pushed 12, 10, 11 play in order; a duplicate replaces",
                 {push(12), push(10), push(11), push(11), play(10), play(11), play(12)},
                 {.played = 3, .targetSumMs = 180}});
  out.push_back({"behind next before the start lowers next, after it is late",
                 {push(5), push(3), next(3), push(4), play(3), push(1), play(4), next(5)},
                 {.played = 2, .late = 1, .targetSumMs = 120}});
  out.push_back(
      {"one packet beyond a gap waits a turn; the missing one still plays",
       concat({kStartedAndDrained, {push(5), conceal(), next(4), push(4), play(4), play(5)}}),
       {.played = 5, .targetSumMs = 300}});
  out.push_back({"one packet beyond a gap for two turns: recovered from it",
                 concat({kStartedAndDrained, {push(5), conceal(), recover(5), play(5)}}),
                 {.played = 4, .concealed = 1, .targetSumMs = 240}});
  out.push_back({"two packets beyond a gap: one concealed frame at once, then recover",
                 concat({kStartedAndDrained, {push(5), push(6), recover(5), play(5), play(6)}}),
                 {.played = 5, .concealed = 1, .targetSumMs = 300}});
  out.push_back({"two missing: the one after the gap is not there either",
                 concat({kStartedAndDrained,
                         {push(6), push(7), conceal(), next(5), recover(6), play(6), play(7)}}),
                 {.played = 5, .concealed = 2, .targetSumMs = 300}});
  out.push_back(
      {"a gap of 6 or more jumps to the lowest stored number",
       concat({kStartedAndDrained, {push(10), push(11), conceal(), next(10), play(10), play(11)}}),
       {.played = 5, .concealed = 1, .targetSumMs = 300}});
  out.push_back({"an empty store conceals 3 turns, is silent to 10, re-arms at 11",
                 concat({kStartedAndDrained,
                         repeat(3, conceal()),
                         repeat(7, silence()),
                         {started(true), silence(), started(false), push(4), silence(), push(5),
                          push(6), play(4), started(true)}}),
                 {.played = 4, .targetSumMs = 240}});
  // Retargets fall due at the pushes of 10, 20, 30 ...; the ring is cleared
  // at the first start and holds 250 samples, so the last 45 ms sample (of
  // 13) is overwritten by the push of 263.
  out.push_back({"the depth follows a 45 ms spread to 5, then falls one per retarget to 3",
                 concat({kStartedAndDrained,
                         pushPlay(4, 9, 0, 45),
                         {target(3)},
                         pushPlay(10, 13, 0, 45),
                         {target(5)},
                         pushPlay(14, 269),
                         {target(5)},
                         pushPlay(270, 270),
                         {target(4)},
                         pushPlay(271, 280),
                         {target(3)},
                         pushPlay(281, 300),
                         {target(3)}}),
                 {.played = 300,
                  .targetPeakMs = 100,
                  .targetSumMs = 9 * 60 + 260 * 100 + 10 * 80 + 21 * 60}});
  out.push_back({"a 500 ms spread sets the deepest target, 20",
                 concat({kStartedAndDrained, pushPlay(4, 12, 0, 500), {target(20)}}),
                 {.played = 12, .targetPeakMs = 400, .targetSumMs = 9 * 60 + 3 * 400}});
  out.push_back({"a depth of 4 adds 80 ms per played packet",
                 concat({kStartedAndDrained, pushPlay(4, 40, 0, 30), {target(4)}}),
                 {.played = 40, .targetPeakMs = 80, .targetSumMs = 9 * 60 + 31 * 80}});
  out.push_back(
      {"a backlog of 5 skips one packet on the fifth pull",
       {push(1), push(2), push(3), push(4), push(5), push(6), push(7), push(8), push(9), play(1),
        push(10), play(2), push(11), play(3), push(12), play(4), push(13), play(6, 5), next(7)},
       {.played = 5, .skipped = 1, .targetPeakMs = 60, .targetSumMs = 300}});
  out.push_back(
      {"the skip waits while the packet after the due one is missing",
       {push(1),  push(2), push(3),  push(4),    push(5),  push(7),    push(8),  push(9),
        push(10), play(1), push(11), play(2),    push(12), play(3),    push(13), play(4),
        push(14), play(5), push(15), recover(7), push(16), play(8, 7), next(9)},
       {.played = 6, .concealed = 1, .skipped = 1, .targetPeakMs = 60, .targetSumMs = 360}});
  {
    Steps s;
    for (uint32_t i = 1; i <= 28; ++i) s.push_back(push(i));
    s.push_back(next(1));
    s.push_back(push(29));
    s.push_back(next(27));
    s.push_back(play(27));
    s.push_back(play(28));
    s.push_back(play(29));
    out.push_back({"the 29th stored packet trims the store to the 3 highest",
                   s,
                   {.played = 3, .overflowed = 26, .targetSumMs = 180}});
  }
  return out;
}

TEST(AudioPlayoutQueueTest, ScriptedRuns) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    AudioPlayoutQueue q;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.op) {
        case Step::Op::push:
          q.push(s.seq, bytesOf(s.seq), s.at);
          break;
        case Step::Op::pull: {
          const auto r = q.pull();
          ASSERT_EQ(r.action.kind, s.kind);
          ASSERT_EQ(numberOf(r.action.packet), s.packet);
          ASSERT_EQ(r.skippedPacket ? numberOf(*r.skippedPacket) : -1, s.skipped);
          break;
        }
        case Step::Op::target:
          ASSERT_EQ(q.target(), s.value);
          break;
        case Step::Op::next:
          ASSERT_EQ(q.next(), s.seq);
          break;
        case Step::Op::started:
          ASSERT_EQ(q.started(), s.value != 0);
          break;
      }
    }
    EXPECT_EQ(q.counters, c.counters);
  }
}

TEST(AudioPlayoutQueueTest, NothingPushedIsSilence) {
  AudioPlayoutQueue q;
  EXPECT_EQ(q.pull().action.kind, Kind::silence);
  EXPECT_EQ(q.counters, Counters{});
}

}  // namespace
}  // namespace kandro::media
