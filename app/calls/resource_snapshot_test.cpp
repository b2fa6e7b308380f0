#include "app/calls/resource_snapshot.h"

#include <sstream>

#include <gtest/gtest.h>

namespace kandro::calls {
namespace {

TEST(ResourceUsageSummaryTest, ReadsResidentSizeAndThreads) {
  struct Row {
    const char* name;
    const char* status;
    const char* summary;
  } rows[] = {
      {"both", "Name:\tkandro\nVmRSS:\t  104858 kB\nThreads:\t17\n", "residentMB=102.4 threads=17"},
      {"one decimal", "VmRSS:\t1536 kB\nThreads:\t1\n", "residentMB=1.5 threads=1"},
      {"no thread count", "VmRSS:\t2048 kB\n", "residentMB=2.0 threads=-1"},
      {"no resident size", "Threads:\t4\n", "residentMB=-1.0 threads=4"},
      {"unreadable numbers", "VmRSS:\tlots kB\nThreads:\tmany\n", "residentMB=-1.0 threads=-1"},
      {"nothing", "", "residentMB=-1.0 threads=-1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::istringstream in(r.status);
    EXPECT_EQ(resourceUsageSummary(in), r.summary);
  }
}

TEST(ResourceUsageSummaryTest, ThisProcessHasMemoryAndThreads) {
  const QString s = resourceUsageSummary();
  EXPECT_TRUE(s.startsWith("residentMB=")) << s.toStdString();
  EXPECT_FALSE(s.contains("-1")) << s.toStdString();
}

}  // namespace
}  // namespace kandro::calls
