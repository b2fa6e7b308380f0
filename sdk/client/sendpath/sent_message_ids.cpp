#include "sdk/client/sendpath/sent_message_ids.h"

#include <utility>

namespace kandro::client {

bool SentMessageIDs::contains(const std::string& id) {
  std::lock_guard lk(mu_);
  return ids_.count(id) > 0;
}

void SentMessageIDs::mark(const std::string& id) {
  if (id.empty()) return;
  {
    std::lock_guard lk(mu_);
    ids_[id] = clock_.now();
  }
  if (((marked_.fetch_add(1) + 1) & 0xFF) == 0) sweep();
}

void SentMessageIDs::sweep() {
  const auto cutoff = clock_.now() - kMemory;
  std::lock_guard lk(mu_);
  std::erase_if(ids_, [cutoff](const auto& e) { return e.second < cutoff; });
}

bool SentMessageIDs::sentRecently(const std::string& id) {
  if (id.empty()) return false;
  std::lock_guard lk(mu_);
  auto it = ids_.find(id);
  return it != ids_.end() && clock_.now() - it->second < kMemory;
}

bool SentMessageIDs::takeOwn(const std::string& id) {
  if (id.empty()) return false;
  std::lock_guard lk(mu_);
  auto it = ids_.find(id);
  if (it == ids_.end()) return false;
  const bool recent = clock_.now() - it->second < kMemory;
  ids_.erase(it);
  return recent;
}

}  // namespace kandro::client
