// A loopback service and real clients for the contact tests: devices of one
// user (each with its own store, settings, block list and sync) that connect
// and disconnect, and the contacts requests the service has seen.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/people/contacts/contacts_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::contacts::testing_support {

using app::testing_support::pumpUntil;

// One device with a store of its own.
struct ServiceDevice {
  store::testing::TempDir dir;
  std::shared_ptr<store::ModelContext> context;
  std::unique_ptr<store::StorageService> storage;
  std::unique_ptr<Device> device;
  std::shared_ptr<app::KandroClient> client;

  ServiceDevice() {
    auto ctx = store::openChatStore(dir.path() / "store");
    EXPECT_TRUE(ctx.ok());
    context = *ctx;
    storage = std::make_unique<store::StorageService>();
    storage->configure(context);
    device = std::make_unique<Device>(*storage);
  }
  ContactsSync& sync() { return *device->sync; }
  store::StorageService& store() { return *storage; }
};

class ContactsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"}, {"tok-a2", "alice"}, {"tok-b1", "bob"}};
    o.features = kandro::testing::servedFeatures();
    service = std::make_unique<kandro::testing::TestService>(o);
  }

  void TearDown() override {
    for (auto* d : {&one, &two}) disconnect(*d);
  }

  // Connects `d` with `token` and starts its sync.
  void connect(ServiceDevice& d, const std::string& token, const QString& user = "alice") {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = QString::fromStdString(token);
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads.path();
    auto client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto done = std::async(std::launch::async, [client] { return client->connect(); });
    ASSERT_TRUE(pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(done.get().ok());
    d.client = client;
    d.sync().start(client, user);
  }

  void disconnect(ServiceDevice& d) {
    if (!d.client) return;
    bool done = false;
    d.client->close([&done] { done = true; });
    pumpUntil([&done] { return done; });
    d.client.reset();
  }

  // Waits until `d` has nothing in flight.
  bool settled(ServiceDevice& d) {
    return pumpUntil([&] {
      return d.sync().upsertsInFlight() == 0 && d.sync().deletesInFlight() == 0 &&
             !d.sync().syncReq();
    });
  }

  // The contacts requests of `user` the service received, of `op` when given.
  std::vector<nlohmann::json> requests(const std::string& user, const std::string& op = "") const {
    std::vector<nlohmann::json> out;
    for (const auto& r : service->core().snapshot()) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) {
        if (f.type != 41) continue;
        auto body = nlohmann::json::parse(f.payload, nullptr, false);
        if (body.is_object() && (op.empty() || body.value("op", "") == op)) out.push_back(body);
      }
    }
    return out;
  }

  std::unique_ptr<kandro::testing::TestService> service;
  QTemporaryDir downloads;
  ServiceDevice one, two;
};

}  // namespace kandro::contacts::testing_support
