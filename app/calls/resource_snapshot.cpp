#include "app/calls/resource_snapshot.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace kandro::calls {

ResourceUsage readResourceUsage() {
  ResourceUsage u;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> u.residentKB;
    } else if (key == "Threads:") {
      status >> u.threads;
    }
    status.ignore(1 << 12, '\n');
  }
  rusage r{};
  if (getrusage(RUSAGE_SELF, &r) == 0) {
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    u.cpuSeconds = seconds(r.ru_utime) + seconds(r.ru_stime);
  }
  return u;
}

QString resourceSnapshot() {
  const ResourceUsage u = readResourceUsage();
  return QStringLiteral("rss=%1KB threads=%2 cpu=%3s")
      .arg(u.residentKB)
      .arg(u.threads)
      .arg(u.cpuSeconds, 0, 'f', 2);
}

QString resourceUsageSummary(std::istream& status) {
  double residentMB = -1.0;
  long long threads = -1;
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long long kb = 0;
      if (status >> kb) residentMB = static_cast<double>(kb) / 1024.0;
      status.clear();
    } else if (key == "Threads:") {
      long long n = 0;
      if (status >> n) threads = n;
      status.clear();
    }
    status.ignore(1 << 12, '\n');
  }
  return QString::asprintf("residentMB=%.1f threads=%lld", residentMB, threads);
}

QString resourceUsageSummary() {
  std::ifstream status("/proc/self/status");
  return resourceUsageSummary(status);
}

}  // namespace kandro::calls
