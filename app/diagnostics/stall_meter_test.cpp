#include "app/diagnostics/stall_meter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include "app/diagnostics/main_thread_sampler.h"

// Functions the sampler test finds by name on a busy thread's stack; outside
// any namespace and not static, so the loader can name them.
extern "C" {
__attribute__((noinline)) void kandroSamplerSpin(std::atomic<bool>* stop,
                                                 std::atomic<bool>* ready) {
  ready->store(true);
  while (!stop->load(std::memory_order_relaxed)) {
  }
}
__attribute__((noinline)) int kandroSamplerRecurse(int depth, std::atomic<bool>* stop,
                                                   std::atomic<bool>* ready) {
  if (depth == 0) {
    kandroSamplerSpin(stop, ready);
  } else {
    kandroSamplerRecurse(depth - 1, stop, ready);
  }
  // Work after the call keeps the compiler from turning the recursion into a jump.
  return depth + static_cast<int>(stop->load());
}
}

namespace kandro::diagnostics {
namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class FakeMonotonic {
 public:
  StallMeter::Clock clock() const {
    return [ns = ns_] { return ns->load(); };
  }
  void advance(std::chrono::nanoseconds by) {
    ns_->fetch_add(static_cast<std::uint64_t>(by.count()));
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> ns_ =
      std::make_shared<std::atomic<std::uint64_t>>(5'000'000'000);
};

// One ping answered after `busy`: runs the tick, the main thread's answer and
// the report, and returns the reported lines.
QStringList pingAnsweredAfter(StallMeter& meter, FakeMonotonic& clock,
                              std::chrono::nanoseconds busy, QStringList& lines) {
  lines.clear();
  meter.tick();
  meter.drain();
  clock.advance(busy);
  QCoreApplication::processEvents();  // the ping is measured
  meter.drain();                      // and finished
  QCoreApplication::processEvents();  // the report
  return lines;
}

TEST(StallMeter, BusyLineNamesTheDelayAndWhereTheUserWas) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds busy;
    const char* tab;
    StallPlace place;
    const char* line;  // empty: no report
  };
  const std::array<Case, 6> cases{{
      {"a group chat open on the chats tab",
       312ms,
       "chats",
       {store::ChatKind::group, false},
       "[Stall] main thread busy 312 ms (tab chats, group chat open)"},
      {"250 ms is no stall", 250ms, "chats", {}, ""},
      {"just under 251 ms", 250'999'999ns, "chats", {}, ""},
      {"251 ms, nowhere in particular", 251ms, "", {}, "[Stall] main thread busy 251 ms"},
      {"in a call without a chat",
       400'700'000ns,
       "chats",
       {std::nullopt, true},
       "[Stall] main thread busy 400 ms (tab chats, in a call)"},
      {"every part",
       1s,
       "contacts",
       {store::ChatKind::channel, true},
       "[Stall] main thread busy 1000 ms (tab contacts, channel chat open, in a call)"},
  }};
  FakeMonotonic clock;
  StallMeter meter(clock.clock(), /*ownTimer=*/false);
  QStringList lines;
  meter.report = [&lines](const QString& line) { lines << line; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meter.tab = QString::fromLatin1(c.tab);
    meter.place = [p = c.place] { return p; };
    const QStringList got = pingAnsweredAfter(meter, clock, c.busy, lines);
    if (*c.line == '\0') {
      EXPECT_TRUE(got.isEmpty()) << got.join("\n").toStdString();
    } else {
      EXPECT_EQ(got, QStringList{QString::fromUtf8(c.line)});
    }
  }
}

TEST(StallMeter, OnePingIsOutstandingAtATime) {
  FakeMonotonic clock;
  StallMeter meter(clock.clock(), /*ownTimer=*/false);
  QStringList lines;
  meter.report = [&lines](const QString& line) { lines << line; };
  meter.tick();
  meter.drain();
  clock.advance(300ms);
  meter.tick();  // still waiting: no second ping
  meter.drain();
  clock.advance(300ms);
  QCoreApplication::processEvents();
  meter.drain();
  QCoreApplication::processEvents();
  EXPECT_EQ(lines, QStringList{"[Stall] main thread busy 600 ms"});
}

TEST(StallMeter, ALongStallOnTheRealClockGivesOneLine) {
  StallMeter meter;
  QStringList lines;
  meter.report = [&lines](const QString& line) { lines << line; };
  meter.start();
  // Let a ping go out, then keep the main thread busy for 2 s.
  waitUntil([] { return false; }, 300);
  ASSERT_TRUE(lines.isEmpty());
  const auto busyUntil = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < busyUntil) {
  }
  ASSERT_TRUE(waitUntil([&] { return !lines.isEmpty(); }));
  // Later pings are answered at once: no further line.
  waitUntil([] { return false; }, 600);
  meter.stop();
  ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
  const QString prefix = "[Stall] main thread busy ";
  ASSERT_TRUE(lines[0].startsWith(prefix) && lines[0].endsWith(" ms"));
  const int ms = lines[0].mid(prefix.size()).chopped(3).toInt();
  // The ping may go out up to one interval after the main thread got busy.
  EXPECT_GE(ms, 1750);
  EXPECT_LT(ms, 3000);
}

TEST(MainThreadSampler, SamplesABusyThreadAndNamesItsFunctions) {
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::unique_ptr<MainThreadSampler> sampler;
  std::atomic<bool> made{false};
  std::thread busy([&] {
    sampler = std::make_unique<MainThreadSampler>();
    made.store(true);
    kandroSamplerRecurse(3, &stop, &ready);
  });
  while (!made.load() || !ready.load()) std::this_thread::yield();

  int took = 0;
  for (int i = 0; i < 35; ++i) took += sampler->sample() ? 1 : 0;
  EXPECT_EQ(took, MainThreadSampler::kMaxSamples);
  EXPECT_EQ(sampler->taken(), MainThreadSampler::kMaxSamples);
  const std::string summary = sampler->summary();
  stop.store(true);
  busy.join();

  SCOPED_TRACE(summary);
  EXPECT_EQ(summary.rfind("30 samples, innermost in: app_diagnostics_test 30; "
                          "app_diagnostics_test frames: ",
                          0),
            0u);
  // The spinning function is innermost in every sample (at one of its loop's
  // instructions), and the walk finds its caller.
  EXPECT_NE(summary.find(" kandroSamplerSpin x"), std::string::npos);
  // The recursive caller is on every stack three times, and counts once each.
  EXPECT_NE(summary.find(" kandroSamplerRecurse x30"), std::string::npos);
  EXPECT_EQ(sampler->taken(), 0);
  EXPECT_EQ(sampler->summary(), "");
}

TEST(MainThreadSampler, NamesAnUnknownAddressByItsValue) {
  EXPECT_EQ(MainThreadSampler::symbolize(0x10), "0x10");
}

}  // namespace
}  // namespace kandro::diagnostics
