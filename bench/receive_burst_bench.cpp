// A burst of 1,000 incoming messages in the real chat screen with the
// sender's chat open, over the real store in a temporary folder, as the app
// takes them: another thread hands one to the main thread every millisecond.
// A probe on the main thread wakes every 5 ms and counts how often it came
// more than 50 ms late (a stall a person feels), and the longest delay; the
// baseline of the same run is the same screen left alone for as long. Goal:
// no stall over 50 ms during the burst. Prints the figures of three rounds
// and their minimum and median.
//
// Run it under Xvfb (`xvfb-run -a receive_burst_bench`); QT_QPA_PLATFORM=offscreen
// works too.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QQuickView>
#include <QTimer>

#include "bench/support/chat_screen_world.h"

namespace {

constexpr int kMessages = 1000;
constexpr qint64 kStallMs = 50;

// How late the main thread got to a probe every 5 ms.
class Probe {
 public:
  Probe() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      const qint64 late = now - last_ - 5;
      last_ = now;
      if (late > kStallMs) ++stalls;
      longest = std::max(longest, late);
    });
  }
  void start() {
    stalls = 0;
    longest = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  void stop() { timer_.stop(); }

  int stalls = 0;
  qint64 longest = 0;

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
};

void spin(int ms) { kandro::bench::spinFor(ms); }

struct Figures {
  int stalls = 0;
  qint64 longest = 0;
  qint64 elapsed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  kandro::bench::ChatScreenProgram program(argc, argv);
  kandro::bench::ChatScreenWorld& world = program.world;
  auto& fixture = world.fixture;
  QQuickView& view = program.view;
  const QString chatId = fixture->makeChat(QStringLiteral("peer"), 40);

  if (!world.load(view, chatId)) {
    std::fprintf(stderr, "receive_burst_bench: the chat screen did not load\n");
    return 1;
  }
  view.show();
  spin(1500);

  Probe probe;
  std::vector<Figures> burst, idle;
  int sent = 0;
  for (int round = 1; round <= 3; ++round) {
    // The burst: one message a millisecond from another thread.
    std::atomic<int> handled{0};
    probe.start();
    QElapsedTimer took;
    took.start();
    std::thread network([&] {
      for (int i = 0; i < kMessages; ++i) {
        const QString text = QStringLiteral("Burst %1, message %2").arg(round).arg(i);
        QMetaObject::invokeMethod(
            fixture.get(),
            [&fixture, &handled, text] {
              fixture->deliver(QStringLiteral("peer"), text);
              ++handled;
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    while (handled < kMessages) spin(5);
    network.join();
    spin(500);  // what the burst leaves to do (the list, the receipts)
    probe.stop();
    burst.push_back({probe.stalls, probe.longest, took.elapsed()});
    sent += kMessages;

    // The baseline: the same screen, left alone as long.
    probe.start();
    spin(static_cast<int>(burst.back().elapsed));
    probe.stop();
    idle.push_back({probe.stalls, probe.longest, burst.back().elapsed});
    std::printf(
        "round %d: burst of %d in %lld ms: %d stalls over %lld ms, longest %lld ms; "
        "left alone: %d stalls, longest %lld ms\n",
        round, kMessages, static_cast<long long>(burst.back().elapsed), burst.back().stalls,
        static_cast<long long>(kStallMs), static_cast<long long>(burst.back().longest),
        idle.back().stalls, static_cast<long long>(idle.back().longest));
  }
  auto summary = [](const std::vector<Figures>& f, const char* what) {
    std::vector<int> stalls;
    std::vector<qint64> longest;
    for (const Figures& r : f) {
      stalls.push_back(r.stalls);
      longest.push_back(r.longest);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(longest.begin(), longest.end());
    std::printf(
        "%s: stalls over 50 ms min %d, median %d; longest delay min %lld ms, median %lld ms\n",
        what, stalls.front(), stalls[1], static_cast<long long>(longest.front()),
        static_cast<long long>(longest[1]));
  };
  summary(burst, "burst");
  summary(idle, "left alone");
  std::printf("messages received: %d\n", sent);
  view.setSource(QUrl());
  fixture.reset();
  return 0;
}
