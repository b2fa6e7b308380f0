#include "app/client/secret_service_keychain_store.h"

#include <chrono>
#include <future>
#include <memory>

#include <qt6keychain/keychain.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include "app/client/qt_json_reader.h"

namespace kandro::app {
namespace {

// A job's outcome, copied out of the worker thread.
struct JobOutcome {
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

// The one thread all keychain jobs of the process run on. Joined when the
// process's statics are destroyed.
class KeychainThread {
 public:
  KeychainThread() {
    thread_.setObjectName("org.kandro.keychain");
    context_.moveToThread(&thread_);
    thread_.start();
  }
  ~KeychainThread() {
    thread_.quit();
    thread_.wait();
  }

  static KeychainThread& instance() {
    static KeychainThread thread;
    return thread;
  }

  // Runs `makeJob` on the worker thread, starts the job it returns and waits
  // for it to finish (at most `limit`; a job that never answers reads as an
  // error).
  template <typename MakeJob>
  JobOutcome run(MakeJob makeJob, std::chrono::seconds limit) {
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        &context_,
        [makeJob, promise]() {
          QKeychain::Job* job = makeJob();
          job->setAutoDelete(true);
          QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
            JobOutcome out;
            out.error = j->error();
            if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(j)) {
              out.data = readJob->binaryData();
            }
            promise->set_value(std::move(out));
          });
          job->start();
        },
        Qt::QueuedConnection);
    if (future.wait_for(limit) != std::future_status::ready) {
      return JobOutcome{};
    }
    return future.get();
  }

 private:
  QThread thread_;
  QObject context_;
};

constexpr std::chrono::seconds kCallLimit{60};
constexpr std::chrono::seconds kProbeLimit{5};

JobOutcome readItem(const QString& service, const QString& account, std::chrono::seconds limit) {
  return KeychainThread::instance().run(
      [service, account]() -> QKeychain::Job* {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
      },
      limit);
}

}  // namespace

std::optional<QByteArray> SecretServiceKeychainStore::read(const QString& service,
                                                           const QString& account) {
  JobOutcome out = readItem(service, account, kCallLimit);
  if (out.error != QKeychain::NoError) {
    return std::nullopt;
  }
  return out.data;
}

bool SecretServiceKeychainStore::write(const QString& service, const QString& account,
                                       const QByteArray& data) {
  JobOutcome out = KeychainThread::instance().run(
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
  JobOutcome out = KeychainThread::instance().run(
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
  KeychainThread::instance().run(
      [service, doc]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(kAccountsKey);
        job->setBinaryData(doc);
        return job;
      },
      kCallLimit);
}

bool SecretServiceKeychainStore::probe() {
  JobOutcome out = readItem("org.kandro.probe", "probe", kProbeLimit);
  return out.error == QKeychain::NoError || out.error == QKeychain::EntryNotFound;
}

}  // namespace kandro::app
