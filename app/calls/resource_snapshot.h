// What the process holds at a moment: resident memory, threads and the CPU
// time spent so far, read from /proc. The call benchmark samples it; the
// call logs print the short summary at every media start and stop.
//
// Thread safety: pure functions of the process's state; any thread.
#pragma once

#include <cstdint>
#include <istream>

#include <QString>

namespace kandro::calls {

struct ResourceUsage {
  int64_t residentKB = 0;  // VmRSS
  int64_t threads = 0;
  double cpuSeconds = 0;  // user + system
};

ResourceUsage readResourceUsage();
// "rss=12345KB threads=17 cpu=1.25s"
QString resourceSnapshot();

// The media start and stop lines' summary, "residentMB=%.1f threads=%d",
// read from a status text in the form of /proc/self/status (VmRSS, Threads);
// a value missing or unreadable prints as -1.0 or -1.
QString resourceUsageSummary(std::istream& status);
// The same for this process.
QString resourceUsageSummary();

}  // namespace kandro::calls
