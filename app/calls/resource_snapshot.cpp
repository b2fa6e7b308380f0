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

}  // namespace kandro::calls
