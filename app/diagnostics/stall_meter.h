// `StallMeter`: notices when the main thread is too busy to answer.
//
// Every 200 ms a timer thread has the meter's queue post a ping to the main
// thread; when the main thread gets to it more than 250 ms after it was
// posted, the meter reports one line through `report`:
//   "[Stall] main thread busy 312 ms (tab chats, group chat open)"
// At most one ping is outstanding, so a long stall gives one line with the
// whole delay. On arm64, while a ping has waited 1 s or longer, each tick also
// takes a stack sample of the main thread, and a stall report is followed by
// "[Stall] stack " and the samples' summary.
//
// The app's meter is made once by the app's start, which sets its `report`,
// and reaches the root view through the QML engine.
//
// Thread safety: the meter is made on the main thread (the thread it watches)
// and `start`, `stop` and the `report`, `tab` and `place` settings are used
// there. The ticks and the ping bookkeeping run on the meter's own queue;
// `report` and `place` are called on the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QObject>
#include <QString>

#include "app/diagnostics/main_thread_sampler.h"
#include "app/store/chat.h"
#include "internal/concurrency/serial_queue.h"

namespace kandro::diagnostics {

struct StallPlace {
  std::optional<store::ChatKind> chat;
  bool call = false;
};

class StallMeter : public QObject {
  Q_OBJECT

 public:
  // Monotonic nanoseconds.
  using Clock = std::function<std::uint64_t()>;

  static constexpr std::chrono::milliseconds kPingInterval{200};
  static constexpr std::uint64_t kStallThresholdNs = 251'000'000;
  static constexpr std::uint64_t kSamplingThresholdNs = 1'000'000'000;

  // `clock` defaults to the monotonic clock. Without `ownTimer` nothing ticks
  // until `tick()` is called (tests drive it by hand).
  explicit StallMeter(Clock clock = {}, bool ownTimer = true, QObject* parent = nullptr);
  ~StallMeter() override;

  void start();
  void stop();

  std::function<void(const QString&)> report;
  QString tab;
  std::function<StallPlace()> place;

  // One timer tick, queued onto the meter's queue.
  void tick();
  // Waits until the meter's queue has run everything queued so far.
  void drain();

  static QString placeText(const QString& tab, std::optional<store::ChatKind> chat, bool call);

  static std::uint64_t monotonicNs();

 private:
  void tickOnQueue();
  void measure(std::uint64_t sentAt);
  using Report = std::function<void(const QString&)>;
  void finish(const QString& line, const Report& to);
  void runTimer();

  const Clock clock_;
  const bool ownTimer_;
  // Queue state.
  bool waiting_ = false;
  std::uint64_t sentAt_ = 0;
  std::shared_ptr<MainThreadSampler> sampler_;

  // The timer thread.
  std::mutex timerMu_;
  std::condition_variable timerCv_;
  bool timerRunning_ = false;
  std::thread timer_;

  std::shared_ptr<MainThreadSampler> mainSampler_;  // main thread's copy
  concurrency::SerialQueue queue_;                  // last: stops first
};

}  // namespace kandro::diagnostics
