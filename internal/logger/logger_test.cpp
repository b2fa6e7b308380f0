#include "internal/logger/logger.h"

#include <array>
#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "internal/errors/error.h"
#include "internal/logger/spd_logger.h"

namespace kandro::logger {
namespace {

using namespace std::chrono_literals;

class RecordingLogger : public Logger {
 public:
  void write(Level level, std::string_view message, std::span<const Field> fields) override {
    std::lock_guard lock(mu);
    lines.push_back(std::string(levelName(level)) + " " + formatLine(message, fields));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    return std::exchange(lines, {});
  }

 private:
  std::mutex mu;
  std::vector<std::string> lines;
};

TEST(LoggerTest, SilentUntilInstalledAndAfterUninstall) {
  std::shared_ptr<Logger> silent = S();
  ASSERT_NE(silent, nullptr);
  EXPECT_NE(dynamic_cast<SilentLogger*>(silent.get()), nullptr);
  silent->error("nothing happens", {str("k", "v")});

  auto rec = std::make_shared<RecordingLogger>();
  SetGlobal(rec);
  EXPECT_EQ(S(), rec);
  SetGlobal(nullptr);
  EXPECT_NE(dynamic_cast<SilentLogger*>(S().get()), nullptr);
}

TEST(LoggerTest, HandedOutLoggerOutlivesReplacement) {
  auto first = std::make_shared<RecordingLogger>();
  auto second = std::make_shared<RecordingLogger>();
  SetGlobal(first);
  std::shared_ptr<Logger> held = S();
  SetGlobal(second);
  first.reset();  // only `held` keeps the first logger now
  held->info("late line", {integer("n", 1)});
  S()->warn("new line");
  EXPECT_EQ(static_cast<RecordingLogger*>(held.get())->take(),
            std::vector<std::string>{"info late line n=1"});
  EXPECT_EQ(second->take(), std::vector<std::string>{"warn new line"});
  SetGlobal(nullptr);
}

TEST(LoggerTest, LevelsAndRuntimeFields) {
  auto rec = std::make_shared<RecordingLogger>();
  std::vector<Field> fields = {str("mode", "ws"), boolean("call", true)};
  rec->debug("d", fields);
  rec->info("i");
  rec->warn("w", {uinteger("u", 18446744073709551615ull)});
  rec->error("e", {err(errors::make("transport: dial: refused")), err("cause", Error())});
  EXPECT_EQ(rec->take(), (std::vector<std::string>{
                             "debug d mode=ws call=true",
                             "info i",
                             "warn w u=18446744073709551615",
                             "error e err=\"transport: dial: refused\" cause=<nil>",
                         }));
}

TEST(LoggerTest, FormatDuration) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* want;
  };
  const std::array<Case, 12> cases = {{
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1500ns, "1.5\xC2\xB5s"},
      {1500us, "1.5ms"},
      {250ms, "250ms"},
      {1500ms, "1.5s"},
      {2min, "2m0s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3500ms, "1h2m3.5s"},
      {-2s, "-2s"},
      {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatDuration(c.d), c.want);
    EXPECT_EQ(duration("t", c.d).value, c.want);
  }
}

TEST(LoggerTest, FormatLineQuotesWhatWouldBeAmbiguous) {
  struct Case {
    const char* value;
    const char* want;
  };
  const std::array<Case, 6> cases = {{
      {"plain", "m k=plain"},
      {"", "m k=\"\""},
      {"two words", "m k=\"two words\""},
      {"a=b", "m k=\"a=b\""},
      {"say \"hi\"", "m k=\"say \\\"hi\\\"\""},
      {"line\nbreak\x01", "m k=\"line\\nbreak\\x01\""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::array<Field, 1> fields = {str("k", c.value)};
    EXPECT_EQ(formatLine("m", fields), c.want);
  }
}

TEST(SpdLoggerTest, WritesMessageAndFieldsAtLevel) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto spd = std::make_shared<spdlog::logger>("kandro-test", sink);
  spd->set_pattern("%l %v");
  spd->set_level(spdlog::level::info);
  SpdLogger log(spd);
  log.debug("hidden");
  log.info("connected", {str("mode", "quic"), duration("rtt", 12ms)});
  log.error("failed", {integer("code", -1)});
  EXPECT_EQ(out.str(), "info connected mode=quic rtt=12ms\nerror failed code=-1\n");
}

TEST(LoggerTest, ConcurrentUseAndReplacement) {
  auto a = std::make_shared<RecordingLogger>();
  auto b = std::make_shared<RecordingLogger>();
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&stop] {
      while (!stop.load()) S()->info("x");
    });
  }
  for (int i = 0; i < 1000; ++i) SetGlobal(i % 3 == 0 ? nullptr : (i % 3 == 1 ? a : b));
  stop = true;
  for (auto& t : writers) t.join();
  SetGlobal(nullptr);
  for (const auto& line : a->take()) EXPECT_EQ(line, "info x");
}

}  // namespace
}  // namespace kandro::logger
