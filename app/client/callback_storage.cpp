#include "app/client/callback_storage.h"

#include <mutex>

namespace kandro::app {

void retireStorages(std::vector<std::shared_ptr<StorageState>> storages) {
  // Appended to and never read or emptied: the SDK may still call with the
  // address of any storage that was ever registered.
  static std::mutex mu;
  static auto* retired = new std::vector<std::shared_ptr<StorageState>>();
  std::lock_guard<std::mutex> g(mu);
  for (auto& s : storages) {
    if (s) retired->push_back(std::move(s));
  }
}

}  // namespace kandro::app
