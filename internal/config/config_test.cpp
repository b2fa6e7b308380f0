#include "internal/config/config.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::config {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(RegistryTest, AbsentUntilInstalled) {
  EXPECT_FALSE(HasRegistry());
  EXPECT_EQ(GetString("a"), "");
  EXPECT_EQ(GetInt("a"), 0);
  {
    Registry r;
    r.set("a", "x");
    ScopedRegistry scoped(std::move(r));
    EXPECT_TRUE(HasRegistry());
    EXPECT_EQ(GetString("a"), "x");
    {
      Registry inner;
      ScopedRegistry nested(std::move(inner));
      EXPECT_EQ(GetString("a"), "");
    }
    EXPECT_EQ(GetString("a"), "x");
  }
  EXPECT_FALSE(HasRegistry());
}

TEST(RegistryTest, TypedReads) {
  Registry r;
  r.set("text", "hello");
  r.set("num", int64_t{42});
  r.set("negnum", -7);
  r.set("inttext", "123");
  r.set("signedtext", "-15");
  r.set("plustext", "+9");
  r.set("float", "1.5");
  r.set("spaced", " 5");
  r.set("huge", "99999999999999999999");
  r.set("replaced", "1");
  r.set("replaced", int64_t{2});
  ScopedRegistry scoped(std::move(r));

  struct Case {
    const char* key;
    const char* wantString;
    int64_t wantInt;
  };
  const std::array<Case, 11> cases = {{
      {"text", "hello", 0},
      {"num", "42", 42},
      {"negnum", "-7", -7},
      {"inttext", "123", 123},
      {"signedtext", "-15", -15},
      {"plustext", "+9", 9},
      {"float", "1.5", 0},
      {"spaced", " 5", 0},
      {"huge", "99999999999999999999", 0},
      {"replaced", "2", 2},
      {"unset", "", 0},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetString(c.key), c.wantString);
    EXPECT_EQ(GetInt(c.key), c.wantInt);
  }
}

TEST(GetDurationTest, ReadsTextThenSecondsThenDefault) {
  Registry r;
  r.set("seconds_text", "15");
  r.set("fraction", "1.5s");
  r.set("zero_s", "0s");
  r.set("negative", "-2s");
  r.set("zero_text", "0");
  r.set("zero_number", int64_t{0});
  r.set("negative_number", int64_t{-5});
  r.set("negative_text", "-5");
  r.set("positive_number", int64_t{30});
  r.set("junk", "soon");
  r.set("compound", "1h2m3.5s");
  r.set("overflow_text", "9999999999999h");
  r.set("overflow_seconds", int64_t{9300000000});
  ScopedRegistry scoped(std::move(r));

  const nanoseconds def = 7s;
  struct Case {
    const char* key;
    nanoseconds want;
  };
  const std::array<Case, 14> cases = {{
      {"seconds_text", 15s},
      {"fraction", 1500ms},
      {"zero_s", 0s},
      {"negative", -2s},
      {"zero_text", 0s},
      {"zero_number", 0s},
      {"negative_number", def},
      {"negative_text", def},
      {"positive_number", 30s},
      {"junk", def},
      {"compound", 1h + 2min + 3500ms},
      {"overflow_text", def},
      {"overflow_seconds", def},  // too many seconds for nanoseconds
      {"unset", def},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetDuration(c.key, def), c.want);
  }
}

TEST(GetDurationTest, NoRegistryAnswersDefault) { EXPECT_EQ(GetDuration("anything", 3s), 3s); }

TEST(NamedReadersTest, Defaults) {
  EXPECT_EQ(QUICKeepAlivePeriod(), 1s);
  EXPECT_EQ(SDKFileNotifResyncOverlap(), 15s);
  EXPECT_EQ(SDKClientOutboxMaxMessages(), 1000);
  EXPECT_EQ(SDKClientOutboxMaxBytes(), 4194304);
  ScopedRegistry empty{Registry()};
  EXPECT_EQ(QUICKeepAlivePeriod(), 1s);
  EXPECT_EQ(SDKFileNotifResyncOverlap(), 15s);
  EXPECT_EQ(SDKClientOutboxMaxMessages(), 1000);
  EXPECT_EQ(SDKClientOutboxMaxBytes(), 4194304);
}

TEST(NamedReadersTest, QUICKeepAlivePeriod) {
  struct Case {
    const char* name;
    const char* idle;
    const char* period;
    nanoseconds want;
  };
  const std::array<Case, 5> cases = {{
      {"period capped at half the idle timeout", "1s", "5s", 500ms},
      {"zero idle leaves the period", "0s", "5s", 5s},
      {"period under half stays", "10s", "2s", 2s},
      {"odd nanoseconds round toward zero", "3ns", "5s", 1ns},
      {"negative idle leaves the period", "-4s", "5s", 5s},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry r;
    r.set("transport.quic.max_idle_timeout", c.idle);
    r.set("transport.quic.keepalive_period", c.period);
    ScopedRegistry scoped(std::move(r));
    EXPECT_EQ(QUICKeepAlivePeriod(), c.want);
  }
}

TEST(NamedReadersTest, ResyncOverlapFallsBackToGeneralOverlap) {
  {
    Registry r;
    r.set("sdk.client.resync_overlap", "40s");
    ScopedRegistry scoped(std::move(r));
    EXPECT_EQ(SDKFileNotifResyncOverlap(), 40s);
  }
  Registry r;
  r.set("sdk.client.resync_overlap", "40s");
  r.set("sdk.client.file_notif_resync_overlap", "2m");
  ScopedRegistry scoped(std::move(r));
  EXPECT_EQ(SDKFileNotifResyncOverlap(), 2min);
}

TEST(NamedReadersTest, OutboxLimits) {
  struct Case {
    const char* name;
    Registry::Value value;
    int64_t wantMessages;
    int64_t wantBytes;
  };
  const std::array<Case, 5> cases = {{
      {"positive number", int64_t{50}, 50, 50},
      {"integer text", std::string("60"), 60, 60},
      {"negative number", int64_t{-3}, 1000, 4194304},
      {"zero", int64_t{0}, 1000, 4194304},
      {"junk text", std::string("lots"), 1000, 4194304},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry r;
    std::visit(
        [&r](const auto& v) {
          r.set("sdk.client.outbox_max_messages", v);
          r.set("sdk.client.outbox_max_bytes", v);
        },
        c.value);
    ScopedRegistry scoped(std::move(r));
    EXPECT_EQ(SDKClientOutboxMaxMessages(), c.wantMessages);
    EXPECT_EQ(SDKClientOutboxMaxBytes(), c.wantBytes);
  }
}

// Readers on several threads while the registry is swapped: every read sees
// either registry whole, never a torn or freed one.
TEST(RegistryTest, ConcurrentInstallAndRead) {
  auto a = std::make_shared<Registry>();
  a->set("k", int64_t{1});
  auto b = std::make_shared<Registry>();
  b->set("k", int64_t{2});
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        int64_t v = GetInt("k");
        if (v != 0 && v != 1 && v != 2) ++bad;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    InstallRegistry(i % 3 == 0 ? nullptr : (i % 3 == 1 ? a : b));
  }
  stop = true;
  for (auto& t : readers) t.join();
  InstallRegistry(nullptr);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kandro::config
