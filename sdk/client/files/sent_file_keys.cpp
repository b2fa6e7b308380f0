#include "sdk/client/files/sent_file_keys.h"

namespace kandro::client {

bool SentFileKeys::holds(const std::string& fileID) {
  std::lock_guard lk(mu_);
  return items_.count(fileID) != 0;
}

std::optional<e2ee::Bytes> SentFileKeys::keyOf(const std::string& fileID,
                                               const std::string& digest) {
  std::lock_guard lk(mu_);
  if (auto it = items_.find(fileID); it != items_.end() && it->second.digest == digest) {
    return it->second.key;
  }
  return std::nullopt;
}

void SentFileKeys::remember(const std::string& fileID, const std::string& digest,
                            const e2ee::Bytes& key) {
  std::lock_guard lk(mu_);
  auto [it, fresh] = items_.insert_or_assign(fileID, Item{digest, key});
  if (!fresh) return;
  order_.push_back(fileID);
  if (order_.size() > kMaxItems) {
    items_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace kandro::client
