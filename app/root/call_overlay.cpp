#include "app/root/call_overlay.h"

namespace kandro::root {

using State = calls::CallSurface::State;

bool CallOverlay::shown() const {
  if (!callVM_) {
    return false;
  }
  const State s = callVM_->state();
  return s == State::Incoming || (s == State::Ended && callEndedHere_);
}

QString CallOverlay::kind() const {
  if (!shown()) {
    return QString();
  }
  return callVM_->state() == State::Incoming ? QStringLiteral("incoming") : QStringLiteral("ended");
}

void CallOverlay::setCallVM(calls::CallSurface* vm) {
  callVM_ = vm;
  emit changed();
}

void CallOverlay::transition(State from, State to) {
  if (to == State::Ended) {
    callEndedHere_ = from == State::Incoming;
  }
  emit changed();
}

}  // namespace kandro::root
