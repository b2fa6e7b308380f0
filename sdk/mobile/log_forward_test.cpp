// Log lines reach the app's log function: formatted and redacted, kept (up
// to 64, never debug) until the function is registered, in order.
#include "sdk/mobile/log_forward.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

struct Lines {
  std::vector<std::pair<std::string, std::string>> got;
  static void collect(char* level, char* line, void* ctx) {
    static_cast<Lines*>(ctx)->got.emplace_back(level, line);
  }
};

TEST(LogForward, LinesFormattedAndRedacted) {
  auto sink = std::make_shared<LogSink>();
  Lines lines;
  sink->setFunction(&Lines::collect, &lines);
  LogCore core(sink, false);
  core.info("upload done",
            {log::str("filename", "Report 2024.PDF"), log::integer("size", -3),
             log::boolean("ok", true), log::duration("elapsed", std::chrono::milliseconds(250)),
             log::str("hex", "00ff"), log::str("token", "t")});
  core.warn("bare");
  core.error(R"(frame {"token":"t","user_id":"t"})");
  core.debug("never built without debug");
  ASSERT_EQ(lines.got.size(), 3u);
  EXPECT_EQ(lines.got[0], (std::pair<std::string, std::string>{
                              "INFO",
                              "upload done filename=file.pdf size=-3 ok=true elapsed=250ms "
                              "hex=omitted token=[redacted]"}));
  EXPECT_EQ(lines.got[1].first, "WARN");
  EXPECT_EQ(lines.got[1].second, "bare");
  EXPECT_EQ(lines.got[2].first, "ERROR");
  EXPECT_EQ(lines.got[2].second, R"(frame {"token":"[redacted]","user_id":"[redacted]"})");

  LogCore debugCore(sink, true);
  debugCore.debug("built with debug");
  ASSERT_EQ(lines.got.size(), 4u);
  EXPECT_EQ(lines.got[3].first, "DEBUG");
}

TEST(LogForward, EarlyBufferKeepsFirst64InOrderWithoutDebug) {
  auto sink = std::make_shared<LogSink>();
  LogCore core(sink, true);
  for (int i = 0; i < 70; ++i) {
    core.debug("dbg");
    core.info("line", {log::integer("n", i)});
  }
  EXPECT_EQ(sink->bufferedForTest(), 64u);
  Lines lines;
  sink->setFunction(&Lines::collect, &lines);
  ASSERT_EQ(lines.got.size(), 64u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(lines.got[static_cast<size_t>(i)].second, "line n=" + std::to_string(i));
  }
  core.info("later");
  ASSERT_EQ(lines.got.size(), 65u);
  EXPECT_EQ(lines.got.back().second, "later");

  // Unregistering starts a new buffer.
  sink->setFunction(nullptr, nullptr);
  core.info("kept again");
  EXPECT_EQ(sink->bufferedForTest(), 1u);
  sink->setFunction(&Lines::collect, &lines);
  EXPECT_EQ(lines.got.back().second, "kept again");
}

TEST(LogForward, CreationLineWaitsForTheLogFunction) {
  unsigned long long h = Kandro_NewClient(
      const_cast<char*>(R"({"addr":"127.0.0.1:1","mode":"ws","token":"secret-token"})"));
  ASSERT_NE(h, 0u);
  Lines lines;
  Kandro_SetOnLog(h, &Lines::collect, &lines);
  bool sawSuccess = false;
  for (const auto& [level, line] : lines.got) {
    EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
    EXPECT_NE(level, "DEBUG");
    if (line.rfind("mobile: NewClient success handle=" + std::to_string(h) + " elapsed=", 0) == 0) {
      EXPECT_EQ(level, "INFO");
      sawSuccess = true;
    }
  }
  EXPECT_TRUE(sawSuccess);
  // Lines of the exported functions now reach the function at once.
  EXPECT_EQ(Kandro_SeedReceivedSeqs(h, const_cast<char*>("[1]")), -1);
  ASSERT_FALSE(lines.got.empty());
  EXPECT_EQ(lines.got.back().first, "ERROR");
  EXPECT_EQ(lines.got.back().second.rfind("mobile: SeedReceivedSeqs: bad JSON err=", 0), 0u);
  // The process-wide logger keeps writing to this handle's log function
  // after it is closed, so the function goes before `lines` does.
  Kandro_SetOnLog(h, nullptr, nullptr);
  Kandro_Close(h);
}

}  // namespace
}  // namespace kandro::mobile
