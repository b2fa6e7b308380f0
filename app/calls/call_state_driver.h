// Test tool: sets a call model's state directly, for the states no flow of
// the model reaches (connecting) and for screens shown in a chosen state.
#pragma once

#include "app/calls/call_view_model.h"

namespace kandro::calls {

class CallStateDriver {
 public:
  // Runs the model's usual state-change handling.
  static void assign(CallViewModel& vm, CallState state) { vm.assignState(std::move(state)); }
  // As if the ringing call's invite had been found unencrypted.
  static void markIncomingClear(CallViewModel& vm, const QString& callID) {
    vm.consent().markIncomingClear(callID);
    emit vm.flagsChanged();
  }
};

}  // namespace kandro::calls
