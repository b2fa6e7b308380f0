// KandroClient: blocking uploads over the SDK's background uploads.
//
// The SDK reports an upload only through the progress and file-cancel events,
// naming it "<file name>|<file id>". A router put in front of the owner's two
// handlers notes finished and cancelled uploads by file name and wakes the
// caller waiting for that name.
#include <chrono>
#include <condition_variable>
#include <string>

#include <QFileInfo>

#include "app/client/kandro_client.h"
#include "app/client/kandro_client_internal.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// Waits without an outcome before a blocking upload gives up.
constexpr int kMaxTimedOutWaits = 600;

QString uploadKey(const QString& name) {
  const qsizetype bar = name.indexOf(QLatin1Char('|'));
  return bar < 0 ? name : name.left(bar);
}

}  // namespace

struct KandroClient::UploadWaiter {
  std::mutex mu;
  std::condition_variable cv;
  bool signalled = false;  // guarded by mu

  void signal() {
    {
      std::lock_guard<std::mutex> g(mu);
      signalled = true;
    }
    cv.notify_all();
  }
};

bool KandroClient::sendFileWithID(const QString& path, const QString& peer, const QString& fileId) {
  return waitForUpload(path, [this, path, peer, fileId] {
    std::string p = peer.toStdString(), l = path.toStdString(), f = fileId.toStdString();
    Kandro_SendFileWithIDAsync(handle_.load(), p.data(), l.data(), f.data());
  });
}

bool KandroClient::sendDiagnosticLog(const QString& path) {
  return waitForUpload(path, [this, path] {
    std::string l = path.toStdString();
    Kandro_SendDiagnosticLogAsync(handle_.load(), l.data());
  });
}

bool KandroClient::waitForUpload(const QString& path, const std::function<void()>& start) {
  installUploadRouter();
  const QString key = QFileInfo(path).fileName();
  auto waiter = std::make_shared<UploadWaiter>();
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    completedUploadNames_.erase(key);
    cancelledUploadNames_.erase(key);
    pendingUploadCompletions_[key] = waiter;
  }
  bool closed = false;
  {
    std::lock_guard<std::mutex> g(closeLock_);
    closed = didClose_;
  }
  if (closed) {
    // close() has already failed the uploads that were waiting; this one
    // would otherwise wait for an outcome that can no longer come.
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    cancelledUploadNames_[key] = QString::fromLatin1(kClientClosedReason);
  } else {
    start();
  }

  bool result = false;
  bool notCancelled = true;
  int timedOut = 0;
  {
    std::unique_lock<std::mutex> lk(waiter->mu);
    while (notCancelled && timedOut < kMaxTimedOutWaits) {
      if (!waiter->cv.wait_for(lk, std::chrono::seconds(1), [&] { return waiter->signalled; })) {
        ++timedOut;
      }
      waiter->signalled = false;
      bool completed = false;
      {
        std::lock_guard<std::mutex> g(uploadTrackingLock_);
        completed = completedUploadNames_.count(key) != 0;
        notCancelled = cancelledUploadNames_.count(key) == 0;
      }
      if (completed) {
        result = notCancelled;
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    completedUploadNames_.erase(key);
    cancelledUploadNames_.erase(key);
    // Only this call's entry: a later upload of the same name may have
    // replaced it.
    auto it = pendingUploadCompletions_.find(key);
    if (it != pendingUploadCompletions_.end() && it->second == waiter) {
      pendingUploadCompletions_.erase(it);
    }
  }
  return result;
}

void KandroClient::installUploadRouter() {
  std::lock_guard<std::mutex> g(uploadTrackingLock_);
  if (uploadRouterInstalled_) return;
  uploadRouterInstalled_ = true;
  std::weak_ptr<KandroClient> weak = weak_from_this();

  Handler<OnProgressFn> previousProgress = onProgress();
  install(&ContextCells::general, &CallbackStorage::_onProgress,
          makeHandler(std::function<OnProgressFn>(
              [previousProgress, weak](const QString& name, const QString& direction, int64_t done,
                                       int64_t total) {
                if (previousProgress) (*previousProgress)(name, direction, done, total);
                if (auto self = weak.lock()) self->noteUploadProgress(name, direction, done, total);
              })));

  Handler<OnFileCancelFn> previousCancel = onFileCancel();
  install(&ContextCells::general, &CallbackStorage::_onFileCancel,
          makeHandler(std::function<OnFileCancelFn>(
              [previousCancel, weak](const QString& name, const QString& reason) {
                if (previousCancel) (*previousCancel)(name, reason);
                if (auto self = weak.lock()) self->noteUploadCancelled(name, reason);
              })));
}

void KandroClient::noteUploadProgress(const QString& name, const QString& direction, int64_t done,
                                      int64_t total) {
  // An unfinished upload is reported with at most the total minus one.
  if (direction != QLatin1String("upload") || total < 1 || done < total) return;
  std::shared_ptr<UploadWaiter> waiter;
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    const QString key = uploadKey(name);
    completedUploadNames_.insert(key);
    auto it = pendingUploadCompletions_.find(key);
    if (it != pendingUploadCompletions_.end()) waiter = it->second;
  }
  if (waiter) waiter->signal();
}

void KandroClient::noteUploadCancelled(const QString& name, const QString& reason) {
  std::shared_ptr<UploadWaiter> waiter;
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    const QString key = uploadKey(name);
    cancelledUploadNames_[key] = reason;
    auto it = pendingUploadCompletions_.find(key);
    if (it != pendingUploadCompletions_.end()) waiter = it->second;
  }
  if (waiter) waiter->signal();
}

void KandroClient::failPendingUploads(const QString& reason) {
  std::map<QString, std::shared_ptr<UploadWaiter>> waiting;
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    for (const auto& [key, waiter] : pendingUploadCompletions_) cancelledUploadNames_[key] = reason;
    waiting = pendingUploadCompletions_;
  }
  for (const auto& [key, waiter] : waiting) waiter->signal();
}

}  // namespace kandro::app
