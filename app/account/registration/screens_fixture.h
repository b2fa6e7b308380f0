// For the Qt Quick tests of the sign-up and recovery screens (test only):
// every setting inside a temporary home, and an in-process loopback service
// that the identity exchanges reach on its WebSocket port, saved as the
// connection the screens use.
//
// Thread safety: main thread only; start() from the Qt Quick Test setup's
// applicationAvailable(), stop() from its cleanupTestCase().
#pragma once

#include <memory>

#include <QTemporaryDir>

#include "app/account/connection_settings.h"
#include "app/platform/app_paths.h"
#include "app/platform/private_home.h"
#include "app/platform/stored_settings.h"
#include "sdk/mobile/identity_table.h"
#include "testing/service/loopback_identity_dialer.h"
#include "testing/service/test_service.h"

namespace kandro::account::testing {

class ScreensTestService {
 public:
  void start();
  void stop();
  // The running service; only between start() and stop().
  kandro::testing::TestService& service() { return *service_; }
  // The temporary home every setting lives in; files a test writes may go
  // there too.
  QString home() const { return home_.path(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<kandro::testing::TestService> service_;
};

inline void ScreensTestService::start() {
  app::usePrivateHome(home_.path());
  service_ = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
  mobile::setIdentityDialerForTest(kandro::testing::webSocketIdentityDialer());
  auto settings = app::openUserSettings();
  settings->setValue(app::stored::kSavedAddr.name(), QString::fromStdString(service_->wsAddr()));
  settings->setValue(app::stored::kSavedSkipTls.name(), true);
}

inline void ScreensTestService::stop() {
  mobile::setIdentityDialerForTest(std::nullopt);
  service_.reset();
}

}  // namespace kandro::account::testing
