#include "app/calls/call_bar_model.h"

#include "app/calls/call_screen_rules.h"

namespace kandro::calls {

using Case = CallState::Case;

void CallBarModel::setCallVM(CallViewModel* vm) {
  if (callVM_ == vm) return;
  disconnect(connection_);
  callVM_ = vm;
  if (vm) connection_ = connect(vm, &CallViewModel::callStateChanged, this, &CallBarModel::follow);
  follow();
}

bool CallBarModel::shown() const {
  if (!callVM_) return false;
  const CallState& s = callVM_->callState();
  return s.is(Case::outgoing) || s.isRunning();
}

QString CallBarModel::symbol() const {
  return callVM_ && callVM_->stateHasVideo() ? QStringLiteral("video.fill")
                                             : QStringLiteral("phone.fill");
}

QString CallBarModel::peerId() const {
  return shown() ? callVM_->callState().info()->peerID : QString();
}

QString CallBarModel::text() const {
  if (!callVM_) return QString();
  const state::StateClock* clock = callVM_->clock();
  return callBarText(callVM_->callState(), callVM_->history().connectedAt(),
                     clock ? clock->now() : store::now());
}

void CallBarModel::end() {
  if (!callVM_) return;
  if (callVM_->callState().is(Case::outgoing)) {
    callVM_->cancelOutgoing();
  } else {
    callVM_->hangUp();
  }
}

void CallBarModel::follow() {
  // The text follows the clock only while the bar shows.
  if (!shown()) {
    refresh_.reset();
  } else if (!refresh_ && callVM_->clock()) {
    QPointer<CallBarModel> self(this);
    refresh_ = callVM_->clock()->every(1.0, [self] {
      if (self) emit self->changed();
    });
  }
  emit changed();
}

}  // namespace kandro::calls
