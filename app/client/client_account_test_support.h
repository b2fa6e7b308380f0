// `FakeClientAccount`: the stand-in of the client's account part; each call
// that changes something is recorded in the stand-in client's log, and all
// are answered from the fields. Test-only.
#pragma once

#include "app/client/client_account.h"
#include "app/client/client_call_log_test_support.h"

namespace kandro::app::testing_support {

class FakeClientAccount : public ClientAccount {
 public:
  explicit FakeClientAccount(FakeCallLog& log) : log_(log) {}

  // The identity service gives nothing.
  std::optional<QString> terms(const QString&) override { return std::nullopt; }
  std::optional<QString> sessions() override { return std::nullopt; }
  std::optional<QString> remoteLogout(const QString& json) override {
    log_.record("remoteLogout|" + json.toStdString());
    return std::nullopt;
  }
  std::optional<std::string> activeTransport() override { return transportName; }
  std::optional<std::string> exportECHConfig() override { return echConfig; }
  int registerPush(const std::string& platform, const std::string& env, const std::string& token,
                   const std::string& voip, const std::string& prefs, int dataOnly) override {
    log_.record("push|" + platform + "|" + env + "|" + token + "|" + voip + "|" + prefs + "|" +
                std::to_string(dataOnly));
    return 0;
  }
  std::optional<std::string> moderationAccount() override { return moderator; }
  std::optional<std::string> sendReport(const std::string& json) override {
    return log_.recordAnswer("report|" + json, reportAnswer);
  }
  int identityLogout(const std::string& sessionId) override {
    return log_.recordAnswer("identityLogout|" + sessionId, logoutStatus);
  }
  int deleteAccount(int confirm) override {
    return log_.recordAnswer("deleteAccount|" + std::to_string(confirm), deleteAccountStatus);
  }
  int changeEmail(const std::string& email, const std::string& phrase) override {
    return log_.recordAnswer("changeEmail|" + email + "|" + phrase, changeStatus);
  }
  int changePassword(const std::string& phrase) override {
    return log_.recordAnswer("changePassword|" + phrase, changeStatus);
  }

  std::optional<std::string> transportName = std::string("quic");
  std::optional<std::string> echConfig = std::string("ZWNo");
  int logoutStatus = 0;
  int deleteAccountStatus = 0;
  int changeStatus = 0;
  std::optional<std::string> moderator = std::string("moderation");
  std::optional<std::string> reportAnswer = std::string("report-1");

 private:
  FakeCallLog& log_;
};

}  // namespace kandro::app::testing_support
