#include "app/platform/keychain_store.h"

#include "app/platform/app_paths.h"
#include "app/platform/file_keychain_store.h"
#include "app/platform/keychain_move.h"
#include "app/platform/secret_service_keychain_store.h"

namespace kandro::app {

std::optional<QByteArray> MemoryKeychainStore::read(const QString& service,
                                                    const QString& account) {
  std::lock_guard lock(mu_);
  auto it = items_.find({service, account});
  if (it == items_.end()) {
    return std::nullopt;
  }
  return it->second;
}

bool MemoryKeychainStore::write(const QString& service, const QString& account,
                                const QByteArray& data) {
  std::lock_guard lock(mu_);
  items_[{service, account}] = data;
  return true;
}

void MemoryKeychainStore::remove(const QString& service, const QString& account) {
  std::lock_guard lock(mu_);
  items_.erase({service, account});
}

std::optional<std::pair<QString, QByteArray>> MemoryKeychainStore::readAny(const QString& service) {
  std::lock_guard lock(mu_);
  auto it = items_.lower_bound({service, QString()});
  if (it == items_.end() || it->first.first != service) {
    return std::nullopt;
  }
  return std::make_pair(it->first.second, it->second);
}

size_t MemoryKeychainStore::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

std::shared_ptr<KeychainStore> chooseKeychainStore(std::shared_ptr<KeychainStore> keyring,
                                                   const QString& dataFolder) {
  auto file = std::make_shared<FileKeychainStore>(dataFolder + "/keychain.json");
  if (keyring) {
    // What was kept in the file while no keyring answered goes to the
    // keyring, once; should that fail, the file stays the store, so that
    // nothing it holds is lost.
    if (!moveFileStoreInto(*file, *keyring)) {
      return file;
    }
    return keyring;
  }
  return file;
}

namespace {
std::mutex defaultMu;
std::shared_ptr<KeychainStore>& defaultSlot() {
  static std::shared_ptr<KeychainStore> slot;
  return slot;
}
// The thread the default store's keyring runs on; guarded by defaultMu.
std::shared_ptr<KeychainThread>& defaultThread() {
  static std::shared_ptr<KeychainThread> thread;
  return thread;
}
}  // namespace

std::shared_ptr<KeychainStore> defaultKeychainStore() {
  std::lock_guard lock(defaultMu);
  auto& slot = defaultSlot();
  if (!slot) {
    const std::shared_ptr<KeychainThread>& thread = defaultThread();
    std::shared_ptr<KeychainStore> keyring;
    if (thread && SecretServiceKeychainStore::probe(*thread)) {
      keyring = std::make_shared<SecretServiceKeychainStore>(thread);
    }
    slot = chooseKeychainStore(std::move(keyring), appDataFolder());
  }
  return slot;
}

void useKeychainThread(std::shared_ptr<KeychainThread> thread) {
  std::lock_guard lock(defaultMu);
  defaultThread() = std::move(thread);
}

void installDefaultKeychainStore(std::shared_ptr<KeychainStore> store) {
  std::lock_guard lock(defaultMu);
  defaultSlot() = std::move(store);
}

}  // namespace kandro::app
