// A registered account on the loopback service and a client connected with
// its token through the C interface, for the account and push export tests.
// The account is made through the identity exports, so the tokens are real.
//
// Thread safety: the fixture runs on the test thread; Heard is filled by
// callbacks on SDK threads under its own lock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/mobile/identity_table.h"
#include "sdk/mobile/kandro.h"
#include "testing/service/test_service.h"

namespace kandro::mobile {

inline std::string take(char* s) {
  std::string out = s ? s : "";
  Kandro_FreeString(s);
  return out;
}

inline char* c(const std::string& s) { return const_cast<char*>(s.c_str()); }

// What the callbacks heard, one line per call ("deleted <status>" ...).
struct Heard {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;

  void add(std::string line) {
    std::lock_guard lk(mu);
    lines.push_back(std::move(line));
    cv.notify_all();
  }
  // Waits until a line starting with `prefix` arrived; returns it ("" on
  // timeout).
  std::string waitFor(const std::string& prefix) {
    std::unique_lock lk(mu);
    std::string found;
    cv.wait_for(lk, std::chrono::seconds(30), [&] {
      for (const auto& l : lines) {
        if (l.rfind(prefix, 0) == 0) {
          found = l;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  size_t count(const std::string& prefix) {
    std::lock_guard lk(mu);
    size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  static Heard& of(void* ctx) { return *static_cast<Heard*>(ctx); }
};

class AccountFixture : public ::testing::Test {
 protected:
  explicit AccountFixture(std::string moderation = "") {
    testing::ServiceOptions o;
    o.moderation = std::move(moderation);
    service = std::make_unique<testing::TestService>(o);
  }

  void SetUp() override {
    client::IdentityDialer d = client::defaultIdentityDialer();
    // The loopback service listens on an ephemeral port, not the mode's own.
    d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
    setIdentityDialerForTest(d);
    registerAccount();
  }

  void TearDown() override {
    if (h) Kandro_Close(h);
    setIdentityDialerForTest(std::nullopt);
  }

  // An identity connection to the loopback service.
  unsigned long long dialIdentity() {
    const std::string doc = nlohmann::json{
        {"addr", service->wsAddr()},
        {"mode", "ws"},
        {"insecure", true},
        {"device_label",
         "Desk"}}.dump();
    return Kandro_IdentityDial(c(doc));
  }

  void registerAccount() {
    const unsigned long long ih = dialIdentity();
    ASSERT_NE(ih, 0u) << take(Kandro_IdentityLastError());
    ASSERT_EQ(take(Kandro_IdentityRegisterSubmitEmail(ih, c(user), c(email))),
              R"({"status":"confirmation_sent"})");
    auto mail = service->core().identity().mailbox(email);
    ASSERT_EQ(mail.size(), 1u);
    auto done = nlohmann::json::parse(take(Kandro_IdentityRegisterConfirm(ih, c(mail.back()))));
    ASSERT_EQ(done.value("username", ""), user) << done.dump();
    codeword = done.value("codeword", "");
    password = done.value("password", "");
    access = done.value("access_token", "");
    EXPECT_EQ(Kandro_IdentityClose(ih), 0);
  }

  // A client for the account's token, not connected yet.
  unsigned long long newClient() {
    const std::string doc = nlohmann::json{
        {"addr", service->wsAddr()},
        {"mode", "ws"},
        {"insecure", true},
        {"token", access}}.dump();
    h = Kandro_NewClient(c(doc));
    EXPECT_NE(h, 0u);
    return h;
  }

  void connect() {
    if (!h) newClient();
    ASSERT_EQ(Kandro_Connect(h), 0) << take(Kandro_GetLastConnectError(h));
  }

  // Payloads of the frames of `type` that the account's connections sent.
  std::vector<std::string> sentOf(uint16_t type) {
    std::vector<std::string> out;
    for (const auto& r : service->core().snapshot()) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) {
        if (f.type == type) out.push_back(f.payload);
      }
    }
    return out;
  }

  // Waits until the account's connections sent `n` frames of `type`.
  bool waitSent(uint16_t type, size_t n) {
    return service->core().waitUntil(
        [&](const std::vector<testing::ConnectionRecord>& recs) {
          size_t got = 0;
          for (const auto& r : recs) {
            if (r.user != user) continue;
            for (const auto& f : r.frames) got += f.type == type ? 1 : 0;
          }
          return got >= n;
        },
        std::chrono::seconds(30));
  }

  std::unique_ptr<testing::TestService> service;
  std::string user = "carol", email = "carol@example.org";
  std::string codeword, password, access;
  unsigned long long h = 0;
  Heard heard;
};

}  // namespace kandro::mobile
