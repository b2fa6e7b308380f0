// LeakSanitizer's exit check over threads that are still running and hold
// dynamic TLS blocks of a library loaded with dlopen, as the Qt test
// programs' threads do at their exit: the check runs to its end (its tracer
// does not crash), a heap block that only such a TLS block refers to is no
// leak, and a real leak is still reported.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  int status = -1;
  std::string output;
};

// Runs the probe with LeakSanitizer's exit check on and only the options the
// programs of this build carry themselves.
ProbeRun probe(int threads, const char* mode) {
  const std::string command = "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS= '" +
                              std::string(KANDRO_DYNAMIC_TLS_PROBE) + "' '" +
                              KANDRO_DYNAMIC_TLS_MODULE + "' " + std::to_string(threads) + " " +
                              mode + " 2>&1";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    run.output.append(buffer.data(), n);
  }
  run.status = pclose(pipe);
  return run;
}

TEST(DynamicTlsAtExit, TheLeakCheckScansRunningThreadsToItsEnd) {
  struct Case {
    const char* mode;
    bool leaks;
  };
  const std::array<Case, 3> cases{{{"touch", false}, {"hold", false}, {"leak", true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Two hundred threads: the made-up ranges came from blocks that start 16
    // bytes into a page, which most runs of this many threads meet.
    const ProbeRun run = probe(200, c.mode);
    EXPECT_EQ(run.output.find("LeakSanitizer has encountered a fatal error"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Tracer caught signal"), std::string::npos) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status) || WIFSIGNALED(run.status)) << run.output;
    if (c.leaks) {
      EXPECT_NE(run.output.find("Direct leak of 77 byte(s) in 1 object(s)"), std::string::npos)
          << run.output;
      EXPECT_NE(run.status, 0);
    } else {
      EXPECT_EQ(run.output.find("leak of"), std::string::npos) << run.output;
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    }
  }
}

}  // namespace
