#include "sdk/transport/factory/blocked_modes.h"

#include <functional>
#include <map>
#include <mutex>

namespace kandro::transport {
namespace {

using Marks = std::map<std::string, concurrency::TimePoint, std::less<>>;

struct BlockedTable {
  std::mutex mu;
  std::map<std::string, Marks, std::less<>> byAddress;  // guarded by mu
};

BlockedTable& table() {
  static BlockedTable* t = new BlockedTable();  // lives until exit, never destroyed
  return *t;
}

}  // namespace

void MarkBlocked(std::string_view address, std::string_view mode, const concurrency::Clock& clock) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.byAddress.find(address);
  if (it == t.byAddress.end()) it = t.byAddress.emplace(std::string(address), Marks{}).first;
  it->second.insert_or_assign(std::string(mode), clock.now() + blockedFor);
}

std::vector<std::string> orderAvoidingBlocked(std::string_view address,
                                              const std::vector<std::string>& order,
                                              const concurrency::Clock& clock) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.byAddress.find(address);
  if (it == t.byAddress.end() || it->second.empty()) return order;
  Marks& marks = it->second;
  const auto now = clock.now();
  std::vector<std::string> open;
  std::vector<std::string> held;
  for (const auto& mode : order) {
    auto mark = marks.find(mode);
    if (mark != marks.end() && mark->second > now) {
      held.push_back(mode);
    } else {
      open.push_back(mode);
    }
  }
  std::erase_if(marks, [&](const auto& entry) { return entry.second <= now; });
  open.insert(open.end(), held.begin(), held.end());
  return open;
}

}  // namespace kandro::transport
