// The waits for the next answer about a user's record (see peer_waits.h).
#include "sdk/client/keys/peer_waits.h"

#include <algorithm>
#include <set>
#include <utility>

#include "internal/concurrency/select.h"

namespace kandro::client {

PeerWaits::PeerWaits(WaitsDirectory& directory, concurrency::Clock& clock)
    : directory_(directory), clock_(clock) {}

std::optional<concurrency::Signal> PeerWaits::await(const std::string& user,
                                                    concurrency::Duration freshness) {
  KeysActions a;
  std::optional<concurrency::Signal> signal;
  directory_.serially([&] {
    auto it = waits_.find(user);
    const bool first = it == waits_.end() || it->second.empty();
    if (directory_.mustWait(user, freshness, first, a)) {
      auto& list = waits_[user];
      list.emplace_back();
      signal = list.back();
    }
  });
  directory_.carryOut(std::move(a));
  return signal;
}

void PeerWaits::drop(const std::string& user, const concurrency::Signal& signal) {
  directory_.serially([&] {
    auto it = waits_.find(user);
    if (it == waits_.end()) return;
    auto& list = it->second;
    if (auto s = std::find(list.begin(), list.end(), signal); s != list.end()) list.erase(s);
    if (list.empty()) waits_.erase(it);
  });
}

std::vector<std::string> PeerWaits::waitAsked(const std::vector<std::string>& users,
                                              concurrency::Duration limit,
                                              const concurrency::Context& stop) {
  std::vector<std::pair<std::string, concurrency::Signal>> waits;
  directory_.serially([&] {
    // A record that came between the ask and this wait needs no waiter.
    const std::vector<std::string> held = directory_.withRecords(users);
    const std::set<std::string> known(held.begin(), held.end());
    for (const auto& u : users) {
      if (known.count(u) != 0) continue;
      auto& list = waits_[u];
      list.emplace_back();
      waits.emplace_back(u, list.back());
    }
  });
  const auto deadline = clock_.now() + limit;
  bool over = false;
  for (const auto& [user, signal] : waits) {
    if (!over) {
      const int got = concurrency::select({concurrency::onSignal(signal), concurrency::onDone(stop),
                                           concurrency::after(clock_, deadline)},
                                          clock_);
      over = got != 0;
    }
    if (over) drop(user, signal);
  }
  std::vector<std::string> known;
  directory_.serially([&] { known = directory_.withRecords(users); });
  return known;
}

void PeerWaits::answered(const std::vector<std::string>& users) {
  if (users.empty()) return;
  directory_.serially([&] {
    for (const auto& user : users) {
      auto it = waits_.find(user);
      if (it == waits_.end()) continue;
      for (const auto& s : it->second) s.release();
      waits_.erase(it);
    }
  });
}

bool PeerWaits::waitsForAny(const std::vector<std::string>& users) {
  bool any = false;
  directory_.serially([&] {
    any = std::any_of(users.begin(), users.end(),
                      [&](const std::string& u) { return waits_.count(u) != 0; });
  });
  return any;
}

}  // namespace kandro::client
