// The key manager's requests to the directory that wait for their answer.
#include "sdk/client/keys/directory_asks.h"

#include <algorithm>

namespace kandro::client {

void DirectoryAsks::expect(const std::string& id, const std::string& kind,
                           const std::vector<std::string>* users, int tries) {
  const auto now = clock_.now();
  kinds_[id] = kind;
  if (users != nullptr) users_[id] = *users;
  sent_[id] = Sent{now, tries};
}

void DirectoryAsks::expectUnwatched(const std::string& id, const std::string& kind) {
  kinds_[id] = kind;
}

DirectoryAsks::Ask DirectoryAsks::take(const std::string& id) {
  Ask ask;
  if (auto it = kinds_.find(id); !id.empty() && it != kinds_.end()) {
    ask.kind = it->second;
    if (auto u = users_.find(id); u != users_.end()) ask.users = u->second;
    if (auto s = sent_.find(id); s != sent_.end()) ask.tries = s->second.tries;
  }
  forgetEntry(id);
  return ask;
}

void DirectoryAsks::forget(const std::string& id) { forgetEntry(id); }

void DirectoryAsks::forgetEntry(const std::string& id) {
  kinds_.erase(id);
  users_.erase(id);
  sent_.erase(id);
}

bool DirectoryAsks::expected(const std::string& id) const { return kinds_.count(id) != 0; }

bool DirectoryAsks::watching() const { return !sent_.empty(); }

size_t DirectoryAsks::outstanding(const std::string& kind) const {
  return static_cast<size_t>(
      std::count_if(kinds_.begin(), kinds_.end(), [&](const auto& e) { return e.second == kind; }));
}

bool DirectoryAsks::askingFor(const std::string& user) const {
  if (reasking_.count(user) != 0) return true;
  for (const auto& [id, users] : users_) {
    if (std::find(users.begin(), users.end(), user) != users.end()) return true;
  }
  return false;
}

bool DirectoryAsks::peersAsked(const std::string& user) const {
  for (const auto& [id, users] : users_) {
    auto kind = kinds_.find(id);
    if (kind == kinds_.end() || kind->second != "peers") continue;
    if (std::find(users.begin(), users.end(), user) != users.end()) return true;
  }
  return false;
}

bool DirectoryAsks::reasking(const std::string& user) const { return reasking_.count(user) != 0; }

std::vector<std::string> DirectoryAsks::markReasking(const std::vector<std::string>& users) {
  std::vector<std::string> fresh;
  for (const auto& u : users) {
    if (reasking_.insert(u).second) fresh.push_back(u);
  }
  return fresh;
}

void DirectoryAsks::unmarkReasking(const std::vector<std::string>& users) {
  for (const auto& u : users) reasking_.erase(u);
}

std::vector<std::string> DirectoryAsks::takeWatchedPeers() {
  std::vector<std::string> ids;
  for (const auto& [id, _] : sent_) ids.push_back(id);
  std::vector<std::string> peers;
  for (const auto& id : ids) {
    if (auto k = kinds_.find(id); k != kinds_.end() && k->second == "peers") {
      const auto& users = users_[id];
      peers.insert(peers.end(), users.begin(), users.end());
    }
    forgetEntry(id);
  }
  return peers;
}

std::vector<DirectoryAsks::Ask> DirectoryAsks::takeDue(concurrency::TimePoint now,
                                                       std::chrono::seconds (*delay)(int tries)) {
  std::vector<std::string> due;
  for (const auto& [id, s] : sent_) {
    if (now - s.at >= delay(s.tries)) due.push_back(id);
  }
  std::vector<Ask> out;
  for (const auto& id : due) {
    out.push_back(Ask{kinds_[id], users_[id], sent_[id].tries});
    forgetEntry(id);
  }
  return out;
}

}  // namespace kandro::client
