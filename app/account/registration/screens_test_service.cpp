#include "app/account/registration/screens_test_service.h"

#include "app/account/connection_settings.h"
#include "app/client/app_paths.h"
#include "app/client/private_home.h"
#include "sdk/mobile/identity_table.h"
#include "testing/service/loopback_identity_dialer.h"

namespace kandro::account::testing {

void ScreensTestService::start() {
  app::usePrivateHome(home_.path());
  service_ = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
  mobile::setIdentityDialerForTest(kandro::testing::webSocketIdentityDialer());
  auto settings = app::openUserSettings();
  settings->setValue(kSavedAddrKey, QString::fromStdString(service_->wsAddr()));
  settings->setValue(kSavedSkipTlsKey, true);
}

void ScreensTestService::stop() {
  mobile::setIdentityDialerForTest(std::nullopt);
  service_.reset();
}

}  // namespace kandro::account::testing
