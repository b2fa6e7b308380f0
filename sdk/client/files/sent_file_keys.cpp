#include "sdk/client/files/sent_file_keys.h"

#include <vector>

#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/files/sealed_media_record.h"

namespace kandro::client {

Result<e2ee::Bytes> SentFileKeys::keyFor(const std::string& fileID, const std::string& digest) {
  std::lock_guard lk(mu_);
  if (auto it = items_.find(fileID); it != items_.end() && it->second.digest == digest) {
    return it->second.key;
  }
  e2ee::Bytes key{std::vector<uint8_t>(kFileKeySize)};
  if (Status s = e2ee::randomBytes({key.data(), key.size()}); !s.ok()) return s;
  auto [it, fresh] = items_.insert_or_assign(fileID, Item{digest, key});
  if (fresh) {
    order_.push_back(fileID);
    if (order_.size() > kMaxItems) {
      items_.erase(order_.front());
      order_.pop_front();
    }
  }
  return key;
}

}  // namespace kandro::client
