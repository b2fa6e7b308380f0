// Storage of small secrets by (service, account), the app's keychain.
//
// Services are the app's fixed names ("org.kandro.session",
// "org.kandro.dedup-seqs", ...); accounts are user ids. Every operation is
// synchronous and silent on failure: a failed read reads as absent and a failed
// write or remove leaves the store as it was (callers only learn whether a
// write landed, for their own logs). Secrets are never logged.
//
// Thread safety: every implementation may be called from any thread, shared
// instances included.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

namespace kandro::app {

class KeychainThread;

class KeychainStore {
 public:
  virtual ~KeychainStore() = default;

  virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
  // Replaces the value of an existing item or adds the item.
  virtual bool write(const QString& service, const QString& account, const QByteArray& data) = 0;
  virtual void remove(const QString& service, const QString& account) = 0;
  // One item of the service, whichever account it belongs to (the one with the
  // smallest account name, so that repeated calls agree).
  virtual std::optional<std::pair<QString, QByteArray>> readAny(const QString& service) = 0;
};

// Items held in memory only; for tests and as the last resort when no other
// store can be opened.
class MemoryKeychainStore : public KeychainStore {
 public:
  std::optional<QByteArray> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QByteArray& data) override;
  void remove(const QString& service, const QString& account) override;
  std::optional<std::pair<QString, QByteArray>> readAny(const QString& service) override;

  // Number of items, for tests that check that nothing was written.
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::pair<QString, QString>, QByteArray> items_;
};

// The store the app uses: `keyring` (the Secret Service's store) when a
// keyring answers (see SecretServiceKeychainStore::probe), otherwise null and
// the owner-only file store in `dataFolder` (normally appDataFolder()). With
// a keyring, what the file store holds is moved into it first
// (keychain_move.h); should that fail, the file store is chosen.
std::shared_ptr<KeychainStore> chooseKeychainStore(std::shared_ptr<KeychainStore> keyring,
                                                   const QString& dataFolder);

// The process-wide store, chosen on first use: the Secret Service on the
// keychain thread given to `useKeychainThread` when it answers there, else
// the file store in appDataFolder() (also before any thread is given).
// `installDefaultKeychainStore` replaces it (tests, or an app that chose
// already); null makes the next use choose again. All three are safe from any
// thread.
std::shared_ptr<KeychainStore> defaultKeychainStore();
void installDefaultKeychainStore(std::shared_ptr<KeychainStore> store);
// The app's start gives the process's keychain thread before anything reads
// the store.
void useKeychainThread(std::shared_ptr<KeychainThread> thread);

}  // namespace kandro::app
