// ChatViewModel: downloads of announced files, their cancellation and
// completion, where a downloaded copy lies, and the files the service
// reported expired.
//
// The SDK writes a download into the client's download folder under a name
// of its own and reports the full path in the file-received event; nothing
// here builds a path from what a peer sent.
#include <future>
#include <memory>

#include <QVariant>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/client/app_paths.h"
#include "app/diagnostics/upload_file_name.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;
using StoredState = store::KandroChatMessage::FileState;

// Expired ids kept per account, newest last.
constexpr int kExpiredIdsKept = 500;

QString expiredKey(const QString& selfId) { return "expiredFileIds." + selfId; }

}  // namespace

void ChatViewModel::downloadFile(const std::string& fileId) {
  {
    std::lock_guard<std::mutex> g(downloadingFilesLock_);
    if (downloadingFiles_.count(fileId)) {
      logActivity("download already in progress: " + QString::fromStdString(fileId));
      return;
    }
  }
  {
    std::lock_guard<std::mutex> g(downloadingFilesLock_);
    downloadingFiles_.insert(fileId);
  }
  std::string realId;
  if (auto it = cardFileIdToReal_.find(fileId); it != cardFileIdToReal_.end()) {
    realId = it->second;
  } else {
    realId = serviceFileId(fileId);
    cardFileIdToReal_[fileId] = realId;
    realToCardFileId_[realId] = fileId;
  }
  setListFileState(
      fileId, [](FileState s) { return s == FileState::idle; }, FileState::downloading);
  setStoredFileState(fileId, StoredState::downloading);

  std::optional<std::string> sealed = storage().sealedMediaJSON(realId);
  if (!sealed) sealed = storage().sealedMediaJSON(fileId);
  std::shared_future<void> cancelled;
  if (auto it = downloadCancels_.find(realId); it != downloadCancels_.end()) {
    cancelled = it->second;
    downloadCancels_.erase(it);
  }
  auto client = client_;
  QPointer<ChatViewModel> weak(this);
  // The pool starts its work in order: a cancel waited for here has started
  // already or starts first.
  inBackground([client, sealed, realId, fileId, weak, cancelled] {
    if (cancelled.valid()) cancelled.wait();
    int status = -1;
    if (client)
      status = sealed ? client->downloadSealedMedia(*sealed) : client->downloadFile(realId);
    if (status == 0) return;
    onMainThread(weak, [fileId](ChatViewModel& vm) { vm.downloadFailed(fileId); });
  });
}

void ChatViewModel::downloadFailed(const std::string& fileId) {
  downloadingErase(fileId);
  dropAwaitingForwards(fileId);
  setListFileState(
      fileId, [](FileState s) { return s == FileState::downloading; }, FileState::idle);
  setStoredFileState(fileId, StoredState::idle);
}

void ChatViewModel::cancelDownload(const std::string& fileId) {
  downloadingErase(fileId);
  clearProgress(fileId);
  emit transfersChanged();
  downloadFailed(fileId);
  const auto it = cardFileIdToReal_.find(fileId);
  const std::string realId = it != cardFileIdToReal_.end() ? it->second : fileId;
  auto client = client_;
  if (!client) return;
  // An earlier cancel of the same file still under way goes first.
  std::shared_future<void> earlier;
  if (auto it = downloadCancels_.find(realId); it != downloadCancels_.end()) earlier = it->second;
  auto done = std::make_shared<std::promise<void>>();
  downloadCancels_[realId] = done->get_future().share();
  inBackground([client, realId, earlier, done] {
    if (earlier.valid()) earlier.wait();
    (void)client->cancelDownload(realId);
    done->set_value();
  });
}

void ChatViewModel::handleFileReceived(const std::string& fileId, const std::string& name,
                                       const std::string& localPath) {
  std::optional<std::string> earlyCard;
  if (auto it = realToCardFileId_.find(fileId); it != realToCardFileId_.end()) {
    earlyCard = it->second;
  }
  const bool taken =
      mediaFileReceived(fileId, localPath) ||
      (transferSeams.postMediaReceived && transferSeams.postMediaReceived(fileId, name, localPath));
  if (!taken) {
    std::optional<std::string> card;
    if (auto it = realToCardFileId_.find(fileId); it != realToCardFileId_.end()) card = it->second;
    if (card) {
      for (auto row = messages_.begin(); row != messages_.end(); ++row) {
        const auto* f = std::get_if<UIChatMessage::FileNotif>(&row->kind);
        if (f && f->fileId == *card) {
          messages_.erase(row);
          emit messagesChanged();
          break;
        }
      }
      cardFileIdToReal_.erase(*card);
      realToCardFileId_.erase(fileId);
      cardFilePaths_.erase(*card);
      downloadingErase(*card);
      downloadingErase(fileId);
      finishDownloadProgress(*card);
      downloadedFiles_.insert(fileId);
      cardFilePathsForDownload_[*card] = QString::fromStdString(localPath);
    }
    logActivity("💾 saved " + QString::fromStdString(diagnostics::uploadFileName(name)));
    if (card) {
      bool found = false;
      for (const store::ChatPtr& chat : storage().allChats()) {
        for (const store::MessagePtr& m : storage().messages(chat->id(), std::nullopt, 100)) {
          if (m->fileId() == *card || m->fileId() == fileId) {
            storage().setFileDownloaded(*card, localPath);
            postChatUpdated(chat->id());
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
  }
  const auto bar = fileId.find('|');
  resumeForwardsAwaitingDownload(bar == std::string::npos ? fileId : fileId.substr(bar + 1));
  if (earlyCard) resumeForwardsAwaitingDownload(*earlyCard);
}

std::optional<std::string> ChatViewModel::downloadedPath(const std::string& fileId) const {
  if (auto it = cardFilePathsForDownload_.find(fileId); it != cardFilePathsForDownload_.end()) {
    return it->second.toStdString();
  }
  const auto real = cardFileIdToReal_.find(fileId);
  const std::string realId = real != cardFileIdToReal_.end() ? real->second : fileId;
  const auto card = realToCardFileId_.find(realId);
  if (card == realToCardFileId_.end()) return std::nullopt;
  const auto path = cardFilePathsForDownload_.find(card->second);
  if (path == cardFilePathsForDownload_.end()) return std::nullopt;
  return path->second.toStdString();
}

void ChatViewModel::loadExpiredFileIds() {
  const QStringList stored = app::openUserSettings()->value(expiredKey(selfId_)).toStringList();
  expiredFileIds_.clear();
  for (const QString& id : stored) expiredFileIds_.insert(id.toStdString());
  emit expiredFileIdsChanged();
}

void ChatViewModel::markFilesExpired(const std::vector<std::string>& ids) {
  std::vector<std::string> fresh;
  for (const std::string& id : ids) {
    if (!id.empty() && !expiredFileIds_.count(id)) fresh.push_back(id);
  }
  if (fresh.empty()) return;
  auto settings = app::openUserSettings();
  QStringList stored = settings->value(expiredKey(selfId_)).toStringList();
  for (const std::string& id : fresh) stored << QString::fromStdString(id);
  if (stored.size() > kExpiredIdsKept) stored = stored.mid(stored.size() - kExpiredIdsKept);
  settings->setValue(expiredKey(selfId_), stored);
  expiredFileIds_.insert(fresh.begin(), fresh.end());
  emit expiredFileIdsChanged();
}

}  // namespace kandro::chat
