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

#include "testing/service/test_service.h"

namespace kandro::account::testing {

class ScreensTestService {
 public:
  void start();
  void stop();
  // The running service; only between start() and stop().
  kandro::testing::TestService& service() { return *service_; }

 private:
  QTemporaryDir home_;
  std::unique_ptr<kandro::testing::TestService> service_;
};

}  // namespace kandro::account::testing
