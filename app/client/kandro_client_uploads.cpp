// KandroClient: blocking uploads over the SDK's background uploads.
//
// The SDK reports an upload only through the progress and file-cancel events,
// naming it "<file name>|<file id>". A router put in front of the owner's two
// handlers notes finished and cancelled uploads and wakes the caller waiting
// for that upload. A file upload is waited for under its file id, so that two
// files of the same name never settle each other; a diagnostic log, whose id
// the SDK makes, under its file name.
#include <chrono>
#include <condition_variable>
#include <string>
#include <vector>

#include <QFileInfo>

#include "app/client/kandro_client.h"
#include "app/client/kandro_client_internal.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// Waits without an outcome before a blocking upload gives up.
constexpr int kMaxTimedOutWaits = 600;

QString idKey(const QString& fileId) { return QStringLiteral("id:") + fileId.toLower(); }
QString nameKey(const QString& fileName) { return QStringLiteral("name:") + fileName; }

// The two waiter keys a reported "<file name>|<file id>" (or a bare name)
// can settle.
std::vector<QString> reportKeys(const QString& name) {
  const qsizetype bar = name.indexOf(QLatin1Char('|'));
  if (bar < 0) return {nameKey(name)};
  return {idKey(name.mid(bar + 1)), nameKey(name.left(bar))};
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
  return waitForUpload(idKey(fileId), [this, path, peer, fileId] {
    std::string p = peer.toStdString(), l = path.toStdString(), f = fileId.toStdString();
    Kandro_SendFileWithIDAsync(handle_.load(), p.data(), l.data(), f.data());
  });
}

bool KandroClient::sendDiagnosticLog(const QString& path) {
  return waitForUpload(nameKey(QFileInfo(path).fileName()), [this, path] {
    std::string l = path.toStdString();
    Kandro_SendDiagnosticLogAsync(handle_.load(), l.data());
  });
}

bool KandroClient::waitForUpload(const QString& key, const std::function<void()>& start) {
  installUploadRouter();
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
    // Only this call's entry: a later upload under the same key may have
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
  std::vector<std::shared_ptr<UploadWaiter>> waiters;
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    for (const QString& key : reportKeys(name)) {
      auto it = pendingUploadCompletions_.find(key);
      if (it == pendingUploadCompletions_.end()) continue;
      completedUploadNames_.insert(key);
      waiters.push_back(it->second);
    }
  }
  for (const auto& waiter : waiters) waiter->signal();
}

void KandroClient::noteUploadCancelled(const QString& name, const QString& reason) {
  std::vector<std::shared_ptr<UploadWaiter>> waiters;
  {
    std::lock_guard<std::mutex> g(uploadTrackingLock_);
    for (const QString& key : reportKeys(name)) {
      auto it = pendingUploadCompletions_.find(key);
      if (it == pendingUploadCompletions_.end()) continue;
      cancelledUploadNames_[key] = reason;
      waiters.push_back(it->second);
    }
  }
  for (const auto& waiter : waiters) waiter->signal();
}

namespace {

// The C interface takes writable strings; a text with a NUL cannot be passed.
template <typename F>
int withText(const std::string& text, F call) {
  if (text.find('\0') != std::string::npos) return -1;
  std::string copy = text;
  return call(copy.data());
}

}  // namespace

int KandroClient::downloadFile(const std::string& fileId) {
  return withText(fileId, [this](char* id) { return Kandro_DownloadFile(handle_.load(), id); });
}

int KandroClient::downloadMedia(const std::string& fileId, const std::string& mediaType) {
  return withText(fileId, [&](char* id) {
    return withText(mediaType,
                    [&](char* type) { return Kandro_DownloadMedia(handle_.load(), id, type); });
  });
}

int KandroClient::downloadChannelMedia(const std::string& channelId, const std::string& fileId) {
  return withText(channelId, [&](char* room) {
    return withText(
        fileId, [&](char* id) { return Kandro_DownloadChannelMedia(handle_.load(), room, id); });
  });
}

int KandroClient::downloadSealedMedia(const std::string& blockJSON) {
  return withText(
      blockJSON, [this](char* block) { return Kandro_DownloadSealedMedia(handle_.load(), block); });
}

int KandroClient::cancelDownload(const std::string& fileId) {
  return withText(fileId, [this](char* id) { return Kandro_CancelDownload(handle_.load(), id); });
}

int KandroClient::cancelUpload(const std::string& fileId) {
  return withText(fileId, [this](char* id) { return Kandro_CancelUpload(handle_.load(), id); });
}

std::optional<std::string> KandroClient::forwardMedia(const std::string& to,
                                                      const std::string& forwardJSON) {
  if (to.find('\0') != std::string::npos || forwardJSON.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::string peer = to, doc = forwardJSON;
  char* answer = Kandro_ForwardMedia(handle_.load(), peer.data(), doc.data());
  if (answer == nullptr) return std::nullopt;
  std::string out(answer);
  Kandro_FreeString(answer);
  return out;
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
