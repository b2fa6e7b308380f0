// Helpers of the profile store tests: a loopback service with two users,
// real clients connected to it, a manual clock for the store's timers and
// the profile requests the service has seen.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/manual_clock.h"
#include "testing/service/test_service.h"

namespace kandro::profile::testing_support {

using app::testing_support::pumpUntil;

// A small PNG picture; `shade` makes pictures that differ.
inline QByteArray pngPicture(int shade = 40) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(QColor(shade, 120, 200, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// One profile request as the service received it.
struct SeenRequest {
  std::string user;
  nlohmann::json body;
};

class ProfileServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = kandro::testing::servedFeatures();
    service = std::make_unique<kandro::testing::TestService>(o);
  }

  void TearDown() override { EXPECT_TRUE(app::testing_support::closeAllAndWait(clients)); }

  // A new client of `user`, connected.
  std::shared_ptr<app::KandroClient> connect(const std::string& user) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = QString::fromStdString("tok-" + user.substr(0, 1));
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads.path();
    auto client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto done = std::async(std::launch::async, [client] { return client->connect(); });
    EXPECT_TRUE(pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(done.get().ok());
    clients.push_back(client);
    return client;
  }

  // Attaches `store` to a new client of `user` and waits for the own profile
  // asked for at the attach (none is cached).
  void attachAndWait(ProfileStore& store, const std::string& user) {
    store.attach(connect(user), QString::fromStdString(user));
    bool received = false;
    auto c = QObject::connect(&store, &ProfileStore::profileChanged, [&] { received = true; });
    EXPECT_TRUE(pumpUntil([&] { return received; }));
    QObject::disconnect(c);
  }

  std::unique_ptr<ProfileStore> makeStore() {
    return std::make_unique<ProfileStore>(clock, ProfileStore::Folders{data.path(), caches.path()});
  }

  // Every profile request the service received, of `op` when given.
  std::vector<SeenRequest> requests(const std::string& op = "") const {
    std::vector<SeenRequest> out;
    for (const auto& r : service->core().snapshot()) {
      for (const auto& f : r.frames) {
        if (f.type != 40) continue;
        auto body = nlohmann::json::parse(f.payload, nullptr, false);
        if (!body.is_object()) continue;
        if (op.empty() || body.value("op", "") == op) out.push_back({r.user, body});
      }
    }
    return out;
  }
  // How many "get" requests of `from` asked for `who`.
  size_t getsFor(const std::string& from, const std::string& who) const {
    size_t n = 0;
    for (const auto& r : requests("get"))
      n += r.user == from && r.body.value("username", "") == who;
    return n;
  }
  bool waitForRequests(const std::string& op, size_t n) {
    return pumpUntil([&] { return requests(op).size() >= n; });
  }

  std::unique_ptr<kandro::testing::TestService> service;
  state::testing::ManualClock clock{store::dateFromSeconds(1'800'000'000)};
  QTemporaryDir data, caches, downloads;
  std::vector<std::shared_ptr<app::KandroClient>> clients;
};

// The service fixture with a store of its own per user, whose log lines it
// keeps.
class ProfileStoreFixture : public ProfileServiceFixture {
 protected:
  // A store of `user` attached to a new client, with its own profile in.
  std::unique_ptr<ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    store->log = [this](const QString& line) { lines << line; };
    attachAndWait(*store, user);
    return store;
  }

  QStringList lines;
};

}  // namespace kandro::profile::testing_support
