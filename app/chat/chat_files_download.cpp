// ChatFiles: downloads of announced files, their cancellation and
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
#include "app/chat/chat_files.h"
#include "app/chat/shown_messages.h"
#include "app/diagnostics/upload_file_name.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;
using StoredState = store::KandroChatMessage::FileState;

// Expired ids kept per account, newest last.
constexpr int kExpiredIdsKept = 500;

}  // namespace

void ChatFiles::downloadFile(const std::string& fileId) {
  if (transfers_.isDownloading(fileId)) {
    logActivity("download already in progress: " + QString::fromStdString(fileId));
    return;
  }
  transfers_.setDownloading(fileId, true);
  std::string realId;
  if (auto bound = transfers_.serviceIdOf(fileId)) {
    realId = *bound;
  } else {
    realId = serviceFileId(fileId);
    transfers_.bind(fileId, realId);
  }
  setListFileState(
      fileId, [](FileState s) { return s == FileState::idle; }, FileState::downloading);
  setStoredFileState(fileId, StoredState::downloading);

  std::optional<std::string> sealed = storage().files().sealedMediaJSON(realId);
  if (!sealed) sealed = storage().files().sealedMediaJSON(fileId);
  std::shared_future<void> cancelled = transfers_.takeCancel(realId);
  auto client = session().client();
  // The pool starts its work in order: a cancel waited for here has started
  // already or starts first.
  workers().run([w = &workers(), this, client, sealed, realId, fileId, cancelled] {
    if (cancelled.valid()) cancelled.wait();
    int status = -1;
    if (client)
      status = sealed ? client->transfers().downloadSealedMedia(*sealed)
                      : client->transfers().downloadFile(realId);
    if (status == 0) return;
    w->post([this, fileId] { downloadFailed(fileId); });
  });
}

void ChatFiles::downloadFailed(const std::string& fileId) {
  transfers_.setDownloading(fileId, false);
  dropAwaitingForwards(fileId);
  setListFileState(
      fileId, [](FileState s) { return s == FileState::downloading; }, FileState::idle);
  setStoredFileState(fileId, StoredState::idle);
}

void ChatFiles::cancelDownload(const std::string& fileId) {
  transfers_.markCancelled(fileId);
  transfers_.setDownloading(fileId, false);
  transfers_.stop(fileId);
  emit transfersChanged();
  downloadFailed(fileId);
  const std::string realId = transfers_.serviceIdOf(fileId).value_or(fileId);
  auto client = session().client();
  if (!client) return;
  // An earlier cancel of the same file still under way goes first.
  std::shared_future<void> earlier = transfers_.cancelOf(realId);
  auto done = std::make_shared<std::promise<void>>();
  transfers_.holdCancel(realId, done->get_future().share());
  workers().run([client, realId, earlier, done] {
    if (earlier.valid()) earlier.wait();
    (void)client->transfers().cancelDownload(realId);
    done->set_value();
  });
}

void ChatFiles::handleFileReceived(const std::string& fileId, const std::string& name,
                                   const std::string& localPath) {
  const std::optional<std::string> earlyCard = transfers_.cardOf(fileId);
  const bool taken =
      mediaFileReceived(fileId, localPath) ||
      (transferSeams.postMediaReceived && transferSeams.postMediaReceived(fileId, name, localPath));
  if (!taken) {
    const std::optional<std::string> card = transfers_.cardOf(fileId);
    if (card) {
      in_.shown->eraseFirst([&](const UIChatMessage& row) {
        const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind);
        return f && f->fileId == *card;
      });
      transfers_.unbind(*card, fileId);
      transfers_.forgetSource(*card);
      transfers_.setDownloading(*card, false);
      transfers_.setDownloading(fileId, false);
      finishDownloadProgress(*card);
      transfers_.keepCopy(*card, QString::fromStdString(localPath));
    }
    logActivity("💾 saved " + QString::fromStdString(diagnostics::uploadFileName(name)));
    if (card) {
      bool found = false;
      for (const store::ChatPtr& chat : storage().chats().allChats()) {
        for (const store::MessagePtr& m :
             storage().messages().messages(chat->id(), std::nullopt, 100)) {
          if (m->fileId() == *card || m->fileId() == fileId) {
            storage().files().setFileDownloaded(*card, localPath);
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

void ChatFiles::loadExpiredFileIds() {
  const QStringList stored =
      app::stored::read(*app::openUserSettings(), app::stored::kExpiredFileIds, session().selfId());
  expiredFileIds_.clear();
  for (const QString& id : stored) expiredFileIds_.insert(id.toStdString());
  emit expiredFileIdsChanged();
}

void ChatFiles::markFilesExpired(const std::vector<std::string>& ids) {
  std::vector<std::string> fresh;
  for (const std::string& id : ids) {
    if (!id.empty() && !expiredFileIds_.count(id)) fresh.push_back(id);
  }
  if (fresh.empty()) return;
  auto settings = app::openUserSettings();
  QStringList stored =
      app::stored::read(*settings, app::stored::kExpiredFileIds, session().selfId());
  for (const std::string& id : fresh) stored << QString::fromStdString(id);
  if (stored.size() > kExpiredIdsKept) stored = stored.mid(stored.size() - kExpiredIdsKept);
  app::stored::write(*settings, app::stored::kExpiredFileIds, session().selfId(), stored);
  expiredFileIds_.insert(fresh.begin(), fresh.end());
  emit expiredFileIdsChanged();
}

}  // namespace kandro::chat
