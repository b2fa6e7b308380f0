// The set-up the client's service tests share: a loopback service of its own
// per test, clients made against it, and running a blocking step off the main
// thread while the main thread keeps delivering events.
#pragma once

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/off_main_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::app::testing_support {

inline KandroClient::Config baseConfig() {
  KandroClient::Config cfg;
  cfg.addr = "127.0.0.1:1";
  cfg.token = "t";
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = "/tmp/d";
  cfg.debug = false;
  return cfg;
}

class KandroClientServiceTest : public ::testing::Test {
 protected:
  // A service of its own per test, so that nothing one test sent is
  // delivered in another.
  void SetUp() override {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<KandroClient> make(const char* token, const char* user,
                                     std::shared_ptr<KeychainStore> keychain = nullptr) {
    KandroClient::Config cfg = baseConfig();
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = token;
    cfg.userId = user;
    cfg.downloadDir = downloads.path();
    return std::make_shared<KandroClient>(
        cfg, KandroClient::Services{keychain ? keychain : this->keychain, {}, {}});
  }

  // Closes and waits for the completion on the main thread.
  static void closeAndWait(const std::shared_ptr<KandroClient>& client) {
    bool done = false;
    client->close([&done] { done = true; });
    ASSERT_TRUE(pumpUntil([&done] { return done; }));
  }

  std::unique_ptr<testing::TestService> service;
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  QTemporaryDir downloads;
};

}  // namespace kandro::app::testing_support
