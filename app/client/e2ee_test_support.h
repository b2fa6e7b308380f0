// The encryption status and message marks of a test process whose clients
// come and go across its cases (the wiring and end-to-end tests): one pair
// for the whole process, as the program has one for its run, so that the
// events of a client that outlives a case still find them. The marks are
// kept in the app data folder the test chose. A test of the status or the
// marks themselves builds its own instead.
//
// Thread safety: first use on the main thread; then as E2EEEventSink.
#pragma once

#include "app/client/e2ee_entries.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"

namespace kandro::app::testing_support {

inline E2EEEventSink& processE2EEEvents() {
  static E2EEEventSink* const sink = new E2EEEventSink{
      *new E2EEStatus(), *new E2EEMessageMarks(E2EEMessageMarks::appFile())};  // for the process
  return *sink;
}

}  // namespace kandro::app::testing_support
