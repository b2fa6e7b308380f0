// Report links that record what the sheet asks and answer when the test
// says, for the tests of the report sheet.
//
// Thread safety: main thread only, like the sheet.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "app/settings/report_links.h"

namespace kandro::settings::testing {

class FakeReportLinks : public ReportLinks {
 public:
  struct Sent {
    ReportSubject subject;
    QString reason;
    QString comment;
  };

  int contextCount(const ReportSubject&) override { return context; }
  void send(const ReportSubject& subject, const QString& reason, const QString& comment,
            std::function<void(bool)> done) override {
    sent.push_back({subject, reason, comment});
    pending.push_back(std::move(done));
  }
  bool blockListAvailable() override { return blockList; }
  bool isBlocked(const QString& user) override { return blocked.count(user) > 0; }
  void block(const QString& user) override {
    blocked.insert(user);
    blockRequests.push_back(user);
  }

  // Answers the oldest report still waiting; false when none waits.
  bool answer(bool accepted) {
    if (pending.empty()) return false;
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(accepted);
    return true;
  }

  int context = 0;
  bool blockList = true;
  std::set<QString> blocked;
  std::vector<Sent> sent;
  std::vector<QString> blockRequests;
  std::vector<std::function<void(bool)>> pending;
};

}  // namespace kandro::settings::testing
