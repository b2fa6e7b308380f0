// KeychainStore over one owner-only file, for machines where no Secret Service
// keyring answers.
//
// The file is a JSON object {service: {account: base64(value)}}, mode 0600, in
// a folder created with mode 0700. Every write replaces the whole file
// atomically (new file beside it, flushed, then renamed over), so a crash
// leaves either the old or the new contents. A file that exists but does not
// parse is never overwritten: reads give nothing and writes fail, so a damaged
// store loses nothing more.
//
// Thread safety: safe from any thread; one mutex serialises the instance's
// file accesses. Two instances on the same path in one process are not
// coordinated, so the app keeps one (defaultKeychainStore).
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include <QJsonObject>
#include <QString>

#include "app/platform/keychain_store.h"

namespace kandro::app {

class FileKeychainStore : public KeychainStore {
 public:
  explicit FileKeychainStore(QString path);

  std::optional<QByteArray> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QByteArray& data) override;
  void remove(const QString& service, const QString& account) override;
  std::optional<std::pair<QString, QByteArray>> readAny(const QString& service) override;

  struct Item {
    QString service;
    QString account;
    QByteArray value;
  };
  // Every item of the file; nothing when it cannot be read or parsed.
  std::optional<std::vector<Item>> items();
  // Deletes the file and all it holds.
  bool erase();

  const QString& path() const { return path_; }

 private:
  // The file's contents; an empty object when the file does not exist, nothing
  // when it cannot be read or parsed.
  std::optional<QJsonObject> load() const;
  bool store(const QJsonObject& all) const;

  const QString path_;
  std::mutex mu_;
};

}  // namespace kandro::app
