// A test fixture: the loopback service (alice and bob, with profile media,
// a block list and avatar colours announced) and alice's client created and
// connected through the C interface, with her log lines captured and the
// frames the service received from her at hand.
//
// Thread safety: the log capture takes calls from any SDK thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/mobile/kandro.h"
#include "testing/service/test_service.h"

namespace kandro::mobile::testsupport {

class LogCapture {
 public:
  static void onLog(char* level, char* line, void* ctx) {
    auto* self = static_cast<LogCapture*>(ctx);
    std::lock_guard lk(self->mu_);
    self->lines_.push_back(std::string(level) + " " + line);
    self->cv_.notify_all();
  }
  // The lines that hold `part` (each line is "<LEVEL> <text>").
  std::vector<std::string> containing(const std::string& part) const {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  // Waits until a line holds `part`.
  bool waitFor(const std::string& part) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(30), [&] {
      return std::any_of(lines_.begin(), lines_.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
    });
  }
  // Waits until at least `n` lines hold `part`.
  bool waitForCount(const std::string& part, size_t n) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(30), [&] {
      return static_cast<size_t>(std::count_if(
                 lines_.begin(), lines_.end(),
                 [&](const std::string& l) { return l.find(part) != std::string::npos; })) >= n;
    });
  }
  void clear() {
    std::lock_guard lk(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class ConnectedClient : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"profile_media", "block_list", "avatar_color"};
    service = std::make_unique<testing::TestService>(o);
    h = connect("tok-a", &log);
  }
  void TearDown() override {
    // The newest handle's log core stays the process-wide logger after the
    // handle is closed, so the captures (members of this fixture) are
    // unregistered first.
    for (auto c : clients) Kandro_SetOnLog(c, nullptr, nullptr);
    for (auto c : clients) Kandro_Close(c);
    service.reset();
  }

  unsigned long long connect(const std::string& token, LogCapture* capture,
                             const std::string& extra = "") {
    const std::string cfg = R"({"addr":")" + service->wsAddr() + R"(","token":")" + token +
                            R"(","mode":"ws","insecure":true)" + extra + "}";
    unsigned long long c = Kandro_NewClient(const_cast<char*>(cfg.c_str()));
    EXPECT_NE(c, 0u);
    clients.push_back(c);
    if (capture) Kandro_SetOnLog(c, &LogCapture::onLog, capture);
    EXPECT_EQ(Kandro_Connect(c), 0);
    return c;
  }

  // The payloads of the frames of `types` that `user` sent, in order, once
  // there are at least `n`.
  std::vector<testing::ReceivedFrame> framesFrom(const std::string& user,
                                                 const std::vector<uint16_t>& types, size_t n) {
    std::vector<testing::ReceivedFrame> out;
    auto collect = [&](const std::vector<testing::ConnectionRecord>& records) {
      out.clear();
      for (const auto& r : records) {
        if (r.user != user) continue;
        for (const auto& f : r.frames) {
          if (std::find(types.begin(), types.end(), f.type) != types.end()) out.push_back(f);
        }
      }
      return out.size() >= n;
    };
    EXPECT_TRUE(service->core().waitUntil(collect, std::chrono::seconds(30)));
    return out;
  }

  std::unique_ptr<testing::TestService> service;
  LogCapture log;
  unsigned long long h = 0;
  std::vector<unsigned long long> clients;
};

// A request id or other result string, released.
inline std::string take(char* s) {
  std::string out = s ? s : "<NULL>";
  Kandro_FreeString(s);
  return out;
}

inline char* text(const std::string& s) { return const_cast<char*>(s.c_str()); }

}  // namespace kandro::mobile::testsupport
