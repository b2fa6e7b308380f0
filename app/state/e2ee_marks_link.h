// The app state's encryption marks over the app-wide E2EEMessageMarks and
// E2EEStatus: a waiting message's report comes from the status's hook, and
// taking a mark removes it from the marks file.
//
// Thread safety: main thread only (the hook runs there). The hook is the
// status's one hook: the latest app state that installs it gets the reports.
#pragma once

#include "app/state/state_links.h"

namespace kandro::state {

class E2EEMarksLink final : public EncryptionMarks {
 public:
  bool takeWaiting(const std::string& messageId) override;
  void setOnWaitingMessage(WaitingHandler handler) override;
};

}  // namespace kandro::state
