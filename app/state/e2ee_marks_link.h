// The app state's encryption marks over the run's E2EEMessageMarks and
// E2EEStatus: a waiting message's report comes from the status's hook, and
// taking a mark removes it from the marks file.
//
// Thread safety: main thread only (the hook runs there). The hook is the
// status's one hook: the latest app state that installs it gets the reports.
// Both must outlive the link.
#pragma once

#include "app/state/state_links.h"

namespace kandro::app {
class E2EEMessageMarks;
class E2EEStatus;
}  // namespace kandro::app

namespace kandro::state {

class E2EEMarksLink final : public EncryptionMarks {
 public:
  E2EEMarksLink(app::E2EEMessageMarks& marks, app::E2EEStatus& status)
      : marks_(marks), status_(status) {}

  bool takeWaiting(const std::string& messageId) override;
  void setOnWaitingMessage(WaitingHandler handler) override;

 private:
  app::E2EEMessageMarks& marks_;
  app::E2EEStatus& status_;
};

}  // namespace kandro::state
