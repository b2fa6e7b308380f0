#include "app/calls/call_surface.h"

namespace kandro::calls {

void CallSurface::setState(State state, const QString& peerId, const QString& kind,
                           const QString& endReason) {
  const State old = state_;
  if (old == state && peerId_ == peerId && kind_ == kind && endReason_ == endReason) {
    return;
  }
  state_ = state;
  peerId_ = peerId;
  kind_ = kind;
  endReason_ = endReason;
  emit stateChanged();
  emit stateTransition(old, state);
}

}  // namespace kandro::calls
