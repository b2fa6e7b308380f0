// KeychainStore over the desktop's Secret Service keyring (through qtkeychain).
//
// Every job of every instance runs on the process's one keychain thread
// (keychain_thread.h), which the store is given; each call here posts its job
// there and waits for the answer: the calls are synchronous and may come from
// any thread, the main thread included.
//
// The Secret Service cannot list the items of a service through qtkeychain, so
// each service keeps one more item, under the reserved account ".accounts",
// with the JSON array of its accounts; readAny walks that list.
//
// Thread safety: safe from any thread; shared instances included.
#pragma once

#include <memory>

#include "app/platform/keychain_store.h"
#include "app/platform/keychain_thread.h"

namespace kandro::app {

class SecretServiceKeychainStore : public KeychainStore {
 public:
  // The account name of a service's list of accounts.
  static constexpr const char* kAccountsKey = ".accounts";

  explicit SecretServiceKeychainStore(std::shared_ptr<KeychainThread> thread);

  std::optional<QByteArray> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QByteArray& data) override;
  void remove(const QString& service, const QString& account) override;
  std::optional<std::pair<QString, QByteArray>> readAny(const QString& service) override;

  // True when a keyring answers on `thread`: reading an item that does not
  // exist comes back as "not found" (rather than "no backend" or an error)
  // within a few seconds.
  static bool probe(KeychainThread& thread);

 private:
  QStringList accounts(const QString& service);
  void storeAccounts(const QString& service, const QStringList& list);

  std::shared_ptr<KeychainThread> thread_;
};

}  // namespace kandro::app
