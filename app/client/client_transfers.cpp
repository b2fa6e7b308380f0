// Transfers, with blocking uploads over the SDK's background uploads.
//
// The SDK names an upload "<file name>|<file id>" in its progress and
// file-cancel events. A file upload is waited for under its file id, so that
// two files of the same name never settle each other; a diagnostic log, whose
// id the SDK makes, under its file name.
#include "app/client/client_transfers.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QFileInfo>

#include "app/client/client_core.h"
#include "app/client/kandro_client.h"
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

struct SdkTransfers::Tracking {
  // Wakes the caller waiting for one upload.
  struct UploadWaiter {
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

  void noteProgress(const QString& name, const QString& direction, int64_t done, int64_t total);
  void noteCancelled(const QString& name, const QString& reason);

  std::mutex lock;
  std::map<QString, std::shared_ptr<UploadWaiter>> pendingCompletions;
  // Waiter keys of finished and cancelled uploads, noted only while a
  // waiter exists for them.
  std::set<QString> completedNames;
  std::map<QString, QString> cancelledNames;
  bool routerInstalled = false;
};

SdkTransfers::SdkTransfers(ClientCore& core)
    : core_(core), tracking_(std::make_shared<Tracking>()) {}

SdkTransfers::~SdkTransfers() = default;

bool SdkTransfers::sendFileWithID(const QString& path, const QString& peer, const QString& fileId) {
  return waitForUpload(idKey(fileId), [this, path, peer, fileId] {
    std::string p = peer.toStdString(), l = path.toStdString(), f = fileId.toStdString();
    Kandro_SendFileWithIDAsync(core_.handle.load(), p.data(), l.data(), f.data());
  });
}

bool SdkTransfers::sendDiagnosticLog(const QString& path) {
  return waitForUpload(nameKey(QFileInfo(path).fileName()), [this, path] {
    std::string l = path.toStdString();
    Kandro_SendDiagnosticLogAsync(core_.handle.load(), l.data());
  });
}

bool SdkTransfers::waitForUpload(const QString& key, const std::function<void()>& start) {
  installUploadRouter();
  auto waiter = std::make_shared<Tracking::UploadWaiter>();
  {
    std::lock_guard<std::mutex> g(tracking_->lock);
    tracking_->completedNames.erase(key);
    tracking_->cancelledNames.erase(key);
    tracking_->pendingCompletions[key] = waiter;
  }
  if (core_.closed()) {
    // close() has already failed the uploads that were waiting; this one
    // would otherwise wait for an outcome that can no longer come.
    std::lock_guard<std::mutex> g(tracking_->lock);
    tracking_->cancelledNames[key] = QString::fromLatin1(kClientClosedReason);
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
        std::lock_guard<std::mutex> g(tracking_->lock);
        completed = tracking_->completedNames.count(key) != 0;
        notCancelled = tracking_->cancelledNames.count(key) == 0;
      }
      if (completed) {
        result = notCancelled;
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> g(tracking_->lock);
    tracking_->completedNames.erase(key);
    tracking_->cancelledNames.erase(key);
    // Only this call's entry: a later upload under the same key may have
    // replaced it.
    auto it = tracking_->pendingCompletions.find(key);
    if (it != tracking_->pendingCompletions.end() && it->second == waiter) {
      tracking_->pendingCompletions.erase(it);
    }
  }
  return result;
}

void SdkTransfers::installUploadRouter() {
  std::lock_guard<std::mutex> g(tracking_->lock);
  if (tracking_->routerInstalled) return;
  tracking_->routerInstalled = true;
  std::weak_ptr<Tracking> weak = tracking_;

  Handler<OnProgressFn> previousProgress =
      core_.read(&ClientCells::general, &CallbackStorage::_onProgress);
  core_.install(&ClientCells::general, &CallbackStorage::_onProgress,
                makeHandler(std::function<OnProgressFn>(
                    [previousProgress, weak](const QString& name, const QString& direction,
                                             int64_t done, int64_t total) {
                      if (previousProgress) (*previousProgress)(name, direction, done, total);
                      if (auto self = weak.lock()) self->noteProgress(name, direction, done, total);
                    })));

  Handler<OnFileCancelFn> previousCancel =
      core_.read(&ClientCells::general, &CallbackStorage::_onFileCancel);
  core_.install(&ClientCells::general, &CallbackStorage::_onFileCancel,
                makeHandler(std::function<OnFileCancelFn>(
                    [previousCancel, weak](const QString& name, const QString& reason) {
                      if (previousCancel) (*previousCancel)(name, reason);
                      if (auto self = weak.lock()) self->noteCancelled(name, reason);
                    })));
}

void SdkTransfers::Tracking::noteProgress(const QString& name, const QString& direction,
                                          int64_t done, int64_t total) {
  // An unfinished upload is reported with at most the total minus one.
  if (direction != QLatin1String("upload") || total < 1 || done < total) return;
  std::vector<std::shared_ptr<UploadWaiter>> waiters;
  {
    std::lock_guard<std::mutex> g(lock);
    for (const QString& key : reportKeys(name)) {
      auto it = pendingCompletions.find(key);
      if (it == pendingCompletions.end()) continue;
      completedNames.insert(key);
      waiters.push_back(it->second);
    }
  }
  for (const auto& waiter : waiters) waiter->signal();
}

void SdkTransfers::Tracking::noteCancelled(const QString& name, const QString& reason) {
  std::vector<std::shared_ptr<UploadWaiter>> waiters;
  {
    std::lock_guard<std::mutex> g(lock);
    for (const QString& key : reportKeys(name)) {
      auto it = pendingCompletions.find(key);
      if (it == pendingCompletions.end()) continue;
      cancelledNames[key] = reason;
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

int SdkTransfers::downloadFile(const std::string& fileId) {
  return withText(fileId,
                  [this](char* id) { return Kandro_DownloadFile(core_.handle.load(), id); });
}

int SdkTransfers::downloadMedia(const std::string& fileId, const std::string& mediaType) {
  return withText(fileId, [&](char* id) {
    return withText(
        mediaType, [&](char* type) { return Kandro_DownloadMedia(core_.handle.load(), id, type); });
  });
}

int SdkTransfers::downloadChannelMedia(const std::string& channelId, const std::string& fileId) {
  return withText(channelId, [&](char* room) {
    return withText(fileId, [&](char* id) {
      return Kandro_DownloadChannelMedia(core_.handle.load(), room, id);
    });
  });
}

int SdkTransfers::downloadSealedMedia(const std::string& blockJSON) {
  return withText(blockJSON, [this](char* block) {
    return Kandro_DownloadSealedMedia(core_.handle.load(), block);
  });
}

int SdkTransfers::cancelDownload(const std::string& fileId) {
  return withText(fileId,
                  [this](char* id) { return Kandro_CancelDownload(core_.handle.load(), id); });
}

int SdkTransfers::cancelUpload(const std::string& fileId) {
  return withText(fileId,
                  [this](char* id) { return Kandro_CancelUpload(core_.handle.load(), id); });
}

bool SdkTransfers::sendMedia(const QString& peerId, const QString& path,
                             const MediaPayload& media) {
  const std::optional<std::string> meta = media.jsonString();
  if (!meta) return false;
  std::string peer = peerId.toStdString(), file = path.toStdString(), doc = *meta;
  return Kandro_SendMedia(core_.handle.load(), peer.data(), file.data(), doc.data()) == 0;
}

std::optional<std::string> SdkTransfers::forwardMedia(const std::string& to,
                                                      const std::string& forwardJSON) {
  if (to.find('\0') != std::string::npos || forwardJSON.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::string peer = to, doc = forwardJSON;
  char* answer = Kandro_ForwardMedia(core_.handle.load(), peer.data(), doc.data());
  if (answer == nullptr) return std::nullopt;
  std::string out(answer);
  Kandro_FreeString(answer);
  return out;
}

void SdkTransfers::failPendingUploads(const QString& reason) {
  std::map<QString, std::shared_ptr<Tracking::UploadWaiter>> waiting;
  {
    std::lock_guard<std::mutex> g(tracking_->lock);
    for (const auto& [key, waiter] : tracking_->pendingCompletions) {
      tracking_->cancelledNames[key] = reason;
    }
    waiting = tracking_->pendingCompletions;
  }
  for (const auto& [key, waiter] : waiting) waiter->signal();
}

}  // namespace kandro::app
