// KeychainStore over the desktop's Secret Service keyring (through qtkeychain).
//
// qtkeychain works with asynchronous jobs that need an event loop and keep a
// process-wide job queue bound to the thread that first used it. So every job
// of every instance runs on one process-wide worker thread, and each call here
// posts its job there and waits for the answer: the calls are synchronous and
// may come from any thread, the main thread included (the worker never waits
// on the caller).
//
// The Secret Service cannot list the items of a service through qtkeychain, so
// each service keeps one more item, under the reserved account ".accounts",
// with the JSON array of its accounts; readAny walks that list.
//
// Thread safety: safe from any thread; shared instances included.
#pragma once

#include "app/client/keychain_store.h"

namespace kandro::app {

class SecretServiceKeychainStore : public KeychainStore {
 public:
  // The account name of a service's list of accounts.
  static constexpr const char* kAccountsKey = ".accounts";

  std::optional<QByteArray> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QByteArray& data) override;
  void remove(const QString& service, const QString& account) override;
  std::optional<std::pair<QString, QByteArray>> readAny(const QString& service) override;

  // True when a keyring answers: reading an item that does not exist comes
  // back as "not found" (rather than "no backend" or an error) within a few
  // seconds.
  static bool probe();

 private:
  QStringList accounts(const QString& service);
  void storeAccounts(const QString& service, const QStringList& list);
};

}  // namespace kandro::app
