#include "app/diagnostics/stall_meter.h"

#include <time.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

namespace kandro::diagnostics {
namespace {

// Stack samples are taken on arm64 only; elsewhere a stall is reported by its
// busy line alone.
#if defined(__aarch64__)
constexpr bool kSamplesStacks = true;
#else
constexpr bool kSamplesStacks = false;
#endif

const char* chatKindWord(store::ChatKind kind) {
  switch (kind) {
    case store::ChatKind::direct:
      return "direct";
    case store::ChatKind::group:
      return "group";
    case store::ChatKind::channel:
      return "channel";
  }
  return "";
}

}  // namespace

StallMeter::StallMeter(Clock clock, bool ownTimer, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock(monotonicNs)), ownTimer_(ownTimer) {}

StallMeter::~StallMeter() {
  {
    std::lock_guard lock(timerMu_);
    timerRunning_ = false;
  }
  timerCv_.notify_all();
  if (timer_.joinable()) timer_.join();
}

std::uint64_t StallMeter::monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

void StallMeter::start() {
  if (!mainSampler_) mainSampler_ = std::make_shared<MainThreadSampler>();
  queue_.async([this, sampler = mainSampler_] { sampler_ = sampler; });
  if (!ownTimer_) return;
  std::lock_guard lock(timerMu_);
  if (timerRunning_) return;
  if (timer_.joinable()) timer_.join();  // a stopped timer's thread has ended
  timerRunning_ = true;
  timer_ = std::thread([this] { runTimer(); });
}

void StallMeter::stop() {
  {
    std::lock_guard lock(timerMu_);
    timerRunning_ = false;
  }
  timerCv_.notify_all();
}

void StallMeter::runTimer() {
  auto next = std::chrono::steady_clock::now() + kPingInterval;
  std::unique_lock lock(timerMu_);
  while (timerRunning_) {
    if (timerCv_.wait_until(lock, next, [this] { return !timerRunning_; })) break;
    queue_.async([this] { tickOnQueue(); });
    next += kPingInterval;
    // After a long pause of this thread, ticks restart from now.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + kPingInterval;
  }
}

void StallMeter::tick() {
  queue_.async([this] { tickOnQueue(); });
}

void StallMeter::drain() {
  queue_.sync([] {});
}

void StallMeter::tickOnQueue() {
  if (waiting_) {
    if (kSamplesStacks && sampler_ && clock_() - sentAt_ >= kSamplingThresholdNs) {
      sampler_->sample();
    }
    return;
  }
  waiting_ = true;
  sentAt_ = clock_();
  QMetaObject::invokeMethod(
      this, [this, sentAt = sentAt_] { measure(sentAt); }, Qt::QueuedConnection);
}

void StallMeter::measure(std::uint64_t sentAt) {
  const std::uint64_t now = clock_();
  const std::uint64_t delay = now > sentAt ? now - sentAt : 0;
  QString line;
  if (delay >= kStallThresholdNs) {
    const StallPlace where = place ? place() : StallPlace{};
    const QString p = placeText(tab, where.chat, where.call);
    line = "[Stall] main thread busy " + QString::number(delay / 1'000'000) + " ms";
    if (!p.isEmpty()) line += " (" + p + ")";
  }
  queue_.async([this, line, to = report] { finish(line, to); });
}

void StallMeter::finish(const QString& line, const Report& to) {
  const QString stack = sampler_ ? QString::fromStdString(sampler_->summary()) : QString();
  waiting_ = false;
  if (line.isEmpty()) return;
  QMetaObject::invokeMethod(
      this,
      [to, line, stack] {
        if (!to) return;
        to(line);
        if (!stack.isEmpty()) to("[Stall] stack " + stack);
      },
      Qt::QueuedConnection);
}

QString StallMeter::placeText(const QString& tab, std::optional<store::ChatKind> chat, bool call) {
  QStringList parts;
  if (!tab.isEmpty()) parts << "tab " + tab;
  if (chat) parts << QString::fromLatin1(chatKindWord(*chat)) + " chat open";
  if (call) parts << QStringLiteral("in a call");
  return parts.join(", ");
}

}  // namespace kandro::diagnostics
