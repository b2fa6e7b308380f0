// `FakeClientE2EE`: the stand-in of the client's encryption part. Leaving
// the account's device record is recorded in the stand-in client's log as
// "e2eeLeave"; the other requests are refused (none, false or -1) as the SDK
// refuses them without keys. Test-only.
#pragma once

#include "app/client/client_call_log_test_support.h"
#include "app/client/client_e2ee.h"

namespace kandro::app::testing_support {

class FakeClientE2EE : public ClientE2EE {
 public:
  explicit FakeClientE2EE(FakeCallLog& log) : log_(log) {}

  bool leave() override {
    log_.record("e2eeLeave");
    return true;
  }

  std::optional<std::string> backupState() override { return std::nullopt; }
  bool submitHeld(const QByteArray&) override { return false; }
  std::optional<std::string> safetyCode(const QString&) override { return std::nullopt; }
  std::optional<std::string> safetyBoard(const QString&) override { return std::nullopt; }
  std::optional<std::string> verifyStart(const QString&) override { return std::nullopt; }
  bool verifyAccept(const QString&, const QString&) override { return false; }
  bool verifyConfirm(const QString&, const QString&, bool) override { return false; }
  bool peerVerified(const QString&) override { return false; }
  bool acceptLink(const QString&) override { return false; }
  int keepSessions(const QStringList&) override { return -1; }

 private:
  FakeCallLog& log_;
};

}  // namespace kandro::app::testing_support
