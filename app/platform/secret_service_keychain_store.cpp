#include "app/platform/secret_service_keychain_store.h"

#include <chrono>
#include <functional>
#include <memory>

#include <qt6keychain/keychain.h>
#include <QJsonArray>
#include <QJsonDocument>

#include "app/platform/qt_json_reader.h"

namespace kandro::app {
namespace {

// A job's outcome, copied out of the keychain thread.
struct JobOutcome {
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

// Runs the job that `makeJob` makes on `thread` and waits for it (at most
// `limit`; a job that never answers reads as an error).
JobOutcome runJob(KeychainThread& thread, std::function<QKeychain::Job*()> makeJob,
                  std::chrono::seconds limit) {
  auto out = std::make_shared<JobOutcome>();
  const bool answered = thread.run(
      std::move(makeJob),
      [out](QKeychain::Job& job) {
        out->error = job.error();
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(&job)) {
          out->data = readJob->binaryData();
        }
      },
      limit);
  return answered ? *out : JobOutcome{};
}

constexpr std::chrono::seconds kCallLimit{60};
constexpr std::chrono::seconds kProbeLimit{5};

JobOutcome readItem(KeychainThread& thread, const QString& service, const QString& account,
                    std::chrono::seconds limit) {
  return runJob(
      thread,
      [service, account]() -> QKeychain::Job* {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
      },
      limit);
}

}  // namespace

SecretServiceKeychainStore::SecretServiceKeychainStore(std::shared_ptr<KeychainThread> thread)
    : thread_(std::move(thread)) {}

std::optional<QByteArray> SecretServiceKeychainStore::read(const QString& service,
                                                           const QString& account) {
  JobOutcome out = readItem(*thread_, service, account, kCallLimit);
  if (out.error != QKeychain::NoError) {
    return std::nullopt;
  }
  return out.data;
}

bool SecretServiceKeychainStore::write(const QString& service, const QString& account,
                                       const QByteArray& data) {
  JobOutcome out = runJob(
      *thread_,
      [service, account, data]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(data);
        return job;
      },
      kCallLimit);
  if (out.error != QKeychain::NoError) {
    return false;
  }
  QStringList list = accounts(service);
  if (!list.contains(account)) {
    list.append(account);
    storeAccounts(service, list);
  }
  return true;
}

void SecretServiceKeychainStore::remove(const QString& service, const QString& account) {
  JobOutcome out = runJob(
      *thread_,
      [service, account]() -> QKeychain::Job* {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
      },
      kCallLimit);
  if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound) {
    return;
  }
  QStringList list = accounts(service);
  if (list.removeAll(account) > 0) {
    storeAccounts(service, list);
  }
}

std::optional<std::pair<QString, QByteArray>> SecretServiceKeychainStore::readAny(
    const QString& service) {
  QStringList list = accounts(service);
  list.sort();
  for (const QString& account : list) {
    if (auto data = read(service, account)) {
      return std::make_pair(account, *data);
    }
  }
  return std::nullopt;
}

QStringList SecretServiceKeychainStore::accounts(const QString& service) {
  auto raw = read(service, kAccountsKey);
  QStringList list;
  if (!raw) {
    return list;
  }
  // The list of the service's accounts: user ids, a few per device.
  constexpr kandro::json::Limits kAccountListLimits{kandro::json::kMaxDepth, size_t{1} << 20};
  const std::optional<QJsonDocument> doc = readQtJson(*raw, kAccountListLimits);
  if (!doc) {
    return list;
  }
  for (const QJsonValue& v : doc->array()) {
    if (v.isString() && !v.toString().isEmpty()) {
      list.append(v.toString());
    }
  }
  return list;
}

void SecretServiceKeychainStore::storeAccounts(const QString& service, const QStringList& list) {
  const QByteArray doc =
      QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
  runJob(
      *thread_,
      [service, doc]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(kAccountsKey);
        job->setBinaryData(doc);
        return job;
      },
      kCallLimit);
}

bool SecretServiceKeychainStore::probe(KeychainThread& thread) {
  JobOutcome out = readItem(thread, "org.kandro.probe", "probe", kProbeLimit);
  return out.error == QKeychain::NoError || out.error == QKeychain::EntryNotFound;
}

}  // namespace kandro::app
