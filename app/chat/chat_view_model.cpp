#include "app/chat/chat_view_model.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/chat/activity_log.h"
#include "app/media/prep/media_auto_download.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/stored_settings.h"
#include "app/sounds/notification_sounds.h"
#include "app/store/model_container.h"

namespace kandro::chat {

ChatViewModelDeps ChatViewModelDeps::appDefaults() {
  ChatViewModelDeps d;
  d.keychain = app::defaultKeychainStore();
  d.sessions = std::make_shared<app::SessionStore>(d.keychain);
  d.historyUnavailable = [] { return store::historyUnavailableReason(); };
  d.playSound = [](NotificationSoundEvent event) { sounds::NotificationSounds::playSound(event); };
  d.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return d;
}

ChatViewModel::ChatViewModel(SessionView& connection, ChatViewModelDeps deps, QObject* parent)
    : QObject(parent), session_(connection), deps_(std::move(deps)) {
  auto settings = app::openUserSettings();
  connect(&shown_, &ShownMessages::changed, this, &ChatViewModel::messagesChanged);
  connect(&files_, &ChatFiles::transfersChanged, this, &ChatViewModel::transfersChanged);
  connect(&files_, &ChatFiles::expiredFileIdsChanged, this, &ChatViewModel::expiredFileIdsChanged);
  profileStore_ = std::make_unique<profile::ProfileStore>(
      profileClock_, profile::ProfileStore::Folders::appDefaults());
  profileStore_->loadCache(app::stored::read(*settings, app::stored::kSavedSelfId));
  if (deps_.autoDownload != nullptr) {
    files_.shouldAutoDownload = [rules = deps_.autoDownload](const std::string& type) {
      return rules->rules().shouldAutoDownload(type);
    };
  } else {
    files_.shouldAutoDownload = [rules = std::make_shared<media::MediaAutoDownload>(
                                     nullptr, nullptr)](const std::string& type) {
      return rules->shouldAutoDownload(type);
    };
  }
  posts_ = std::make_unique<ChannelPosts>(ChannelPosts::Deps{
      deps_.storage,
      &workers_.pool(),
      &workers_.transferPool(),
      [this] { return session().client(); },
      [this] { return session().selfId(); },
      [this](const QString& text) { session().setConnectError(text); },
      [this](const std::string& fileId) { files_.beginMediaTransfer(fileId); },
      [this](const std::string& fileId) {
        files_.transfers().endMedia(fileId);
        emit transfersChanged();
      },
      [this](const std::string& fileId) { return files_.transfers().isMedia(fileId); },
      [this](const std::string& type) {
        return files_.shouldAutoDownload && files_.shouldAutoDownload(type);
      },
  });
  installPostSeams();
  session_.setHooks(this);
}

ChatViewModel::~ChatViewModel() {
  session_.setHooks(nullptr);
  // Waiting here means no background task runs past the parts. An upload
  // waits for the client's outcome; the client's close ends every such wait
  // at once.
  workers_.waitForDone([this] {
    if (session().client()) session().client()->close();
  });
}

void ChatViewModel::attachProfiles(const std::shared_ptr<app::KandroClient>& client,
                                   const QString& selfId,
                                   const std::function<void(const QString&)>& log) {
  profileStore_->log = log;
  profileStore_->media().log = log;
  profileStore_->attach(client, selfId);
}

void ChatViewModel::holdSending(bool held) {
  if (sendingHeld_ == held) return;
  sendingHeld_ = held;
  if (!held) sending_.resendPendingMessages();
}

std::shared_ptr<ChatClient> ChatViewModel::sendingClient() const {
  return sendingHeld_ ? nullptr : session_.client();
}

void ChatViewModel::runConnectedSteps() {
  sending_.resendPendingMessages();
  files_.loadExpiredFileIds();
  files_.resetInterruptedUploads();
  files_.resumeMediaOnConnect();
}

void ChatViewModel::installPostSeams() {
  ChatFiles::TransferSeams& seams = files_.transferSeams;
  seams.postMediaReceived = [this](const std::string& fileId, const std::string&,
                                   const std::string& localPath) {
    return posts_->finishMediaDownload(fileId, localPath);
  };
  seams.postAttachmentCancel = [this](const std::string& fileId) {
    if (!deps_.storage->posts().postAttachment(fileId)) return false;
    posts_->resetMediaDownload(fileId);
    return true;
  };
  seams.autoDownloadPostMedia = [this](const store::MessagePtr& post) {
    if (post) posts_->autoDownloadMedia(*post);
  };
}

void ChatViewModel::setMessages(std::vector<store::UIChatMessage> rows) {
  shown_.set(std::move(rows));
}

ChatContext ChatViewModel::partContext() {
  return ChatContext{deps_.storage, &workers_, &session_, [this] { return target_; },
                     [this] { return sendingClient(); }};
}
void ChatViewModel::setTarget(const QString& newTarget) {
  if (newTarget == target_) return;
  composer_.keepDraft(target_);
  target_ = newTarget;
  emit targetChanged();
  composer_.restoreDraft(newTarget);
}

void ChatViewModel::debugLog(const QString& message) {
  if (!session().debugMode()) return;
  appendActivityLine(activityLine("DBG " + message));
}

}  // namespace kandro::chat
