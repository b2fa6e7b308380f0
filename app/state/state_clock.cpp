#include "app/state/state_clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace kandro::state {
namespace {

class QtTimerHandle final : public TimerHandle {
 public:
  QtTimerHandle(double seconds, bool repeating, std::function<void()> work) : timer_(new QTimer) {
    timer_->setSingleShot(!repeating);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(static_cast<int>(std::lround(seconds * 1000.0)));
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(work));
    timer_->start();
  }
  ~QtTimerHandle() override { cancel(); }

  void cancel() override {
    if (timer_.isNull()) return;
    timer_->stop();
    // The work may be running right now (it may destroy its own handle), so
    // the timer and the work it holds go when control is back in the loop.
    timer_->deleteLater();
    timer_.clear();
  }

 private:
  QPointer<QTimer> timer_;
};

}  // namespace

Date QtStateClock::now() const { return store::now(); }

TimerPtr QtStateClock::after(double seconds, std::function<void()> work) {
  return std::make_unique<QtTimerHandle>(seconds, false, std::move(work));
}

TimerPtr QtStateClock::every(double seconds, std::function<void()> work) {
  return std::make_unique<QtTimerHandle>(seconds, true, std::move(work));
}

}  // namespace kandro::state
