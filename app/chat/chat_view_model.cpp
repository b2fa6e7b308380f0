#include "app/chat/chat_view_model.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/chat/activity_log.h"
#include "app/client/app_paths.h"
#include "app/client/keychain_store.h"
#include "app/media/prep/media_auto_download.h"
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

ChatViewModel::ChatViewModel(ChatViewModelDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  auto settings = app::openUserSettings();
  debugMode_ = settings->value("debugMode", false).toBool();
  hasEverConnected_ = settings->value("kandro_has_ever_connected", false).toBool();
  sendPool_.setMaxThreadCount(1);
  transferPool_.setMaxThreadCount(std::max(1, deps_.transferThreads));
  applyTransportDefaultPort();
  profileStore_ = std::make_unique<profile::ProfileStore>(
      profileClock_, profile::ProfileStore::Folders::appDefaults());
  profileStore_->loadCache(settings->value(app::kSavedSelfIdKey, QString("")).toString());
  posts_ = std::make_unique<ChannelPosts>(ChannelPosts::Deps{
      deps_.storage,
      &pool_,
      &transferPool_,
      [this] { return client_; },
      [this] { return selfId_; },
      [this](const QString& text) { setConnectError(text); },
      [this](const std::string& fileId) { beginMediaTransfer(fileId); },
      [this](const std::string& fileId) {
        transfers_.endMedia(fileId);
        emit transfersChanged();
      },
      [this](const std::string& fileId) { return transfers_.isMedia(fileId); },
      [this](const std::string& type) {
        return shouldAutoDownload ? shouldAutoDownload(type)
                                  : media::MediaAutoDownload::shared().shouldAutoDownload(type);
      },
  });
  installPostSeams();
  if (auto* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, this, &ChatViewModel::closeForQuit);
  }
}

ChatViewModel::~ChatViewModel() {
  // Background tasks hold only the client and copied values; waiting here
  // means none of them runs past the view model's owner.
  sendPool_.waitForDone();
  // An upload waits for the client's outcome; the client's close ends every
  // such wait at once.
  if (transferPool_.activeThreadCount() > 0 && client_) client_->close();
  transferPool_.waitForDone();
  pool_.waitForDone();
}

void ChatViewModel::installPostSeams() {
  transferSeams.postMediaReceived = [this](const std::string& fileId, const std::string&,
                                           const std::string& localPath) {
    return posts_->finishMediaDownload(fileId, localPath);
  };
  transferSeams.postAttachmentCancel = [this](const std::string& fileId) {
    if (!storage().postAttachment(fileId)) return false;
    posts_->resetMediaDownload(fileId);
    return true;
  };
  transferSeams.autoDownloadPostMedia = [this](const store::MessagePtr& post) {
    if (post) posts_->autoDownloadMedia(*post);
  };
}

void ChatViewModel::setConnectError(const QString& v) {
  if (connectError_ == v && connectError_.isNull() == v.isNull()) return;
  connectError_ = v;
  emit connectErrorChanged();
}

void ChatViewModel::setTransport(const QString& mode) {
  if (mode == transport_) return;
  transport_ = mode;
  emit transportChanged();
  applyTransportDefaultPort();
}

void ChatViewModel::setAddr(const QString& v) { assign(addr_, v, &ChatViewModel::addrChanged); }
void ChatViewModel::setSelfId(const QString& v) {
  assign(selfId_, v, &ChatViewModel::selfIdChanged);
}
void ChatViewModel::setSkipTls(bool v) { assign(skipTls_, v, &ChatViewModel::skipTlsChanged); }
void ChatViewModel::setOpenConnectRequested(bool v) {
  assign(openConnectRequested_, v, &ChatViewModel::openConnectRequestedChanged);
}
void ChatViewModel::setSessionEndedAlert(bool v) {
  assign(sessionEndedAlert_, v, &ChatViewModel::sessionEndedAlertChanged);
}
void ChatViewModel::setAccountNotice(const QString& v) {
  if (accountNotice_ == v && accountNotice_.isNull() == v.isNull()) return;
  accountNotice_ = v;
  emit accountNoticeChanged();
}
void ChatViewModel::setEchCertificateAlert(bool v) {
  assign(echCertificateAlert_, v, &ChatViewModel::echCertificateAlertChanged);
}
void ChatViewModel::setMessages(std::vector<store::UIChatMessage> rows) {
  messages_ = std::move(rows);
  emit messagesChanged();
}
void ChatViewModel::resetSignedInState() {
  setSelfId(QString(""));
  setUsingStoredSession(false);
  assign(hasEverConnected_, false, &ChatViewModel::hasEverConnectedChanged);
  setConnectError(QString());
}

void ChatViewModel::setTarget(const QString& newTarget) {
  if (newTarget == target_) return;
  if (!inputText_.isEmpty()) {
    drafts_[target_] = RichTextValue{inputText_, inputEntities_};
  } else {
    drafts_.erase(target_);
  }
  target_ = newTarget;
  emit targetChanged();
  if (auto it = drafts_.find(newTarget); it != drafts_.end()) {
    setInput(it->second.text, it->second.entities);
  } else {
    setInput(QString(), {});
  }
}

void ChatViewModel::setInput(const QString& text, const std::vector<TextEntity>& entities) {
  bool changed = false;
  if (inputText_ != text) {
    inputText_ = text;
    changed = true;
  }
  if (inputEntities_ != entities) {
    inputEntities_ = entities;
    changed = true;
  }
  if (changed) emit inputChanged();
}

void ChatViewModel::setInputText(const QString& text) {
  if (text == inputText_) return;
  setInput(text, {});
}

void ChatViewModel::setInputValue(const QString& text, const QVariantList& entities) {
  setInput(text, text::entitiesFromVariant(entities));
}

QVariantList ChatViewModel::inputEntityList() const {
  return text::entitiesToVariant(inputEntities_);
}

RichTextValue ChatViewModel::composerValue() const {
  return RichTextValue{inputText_, inputEntities_};
}

void ChatViewModel::applyTransportDefaultPort() {
  QString host;
  if (manualHost_ && !manualHost_->isEmpty()) {
    host = *manualHost_;
  } else if (auto h = serverHost(addr_)) {
    host = *h;
  }
  if (host.isEmpty()) host = app::serviceHost();

  if (transport_ == "auto") {
    setAddr(host);
    lastAutoGeneratedAddr_ = host;
    return;
  }
  if (!manualHost_ && !addressIsAutoGenerated()) return;
  if (auto port = defaultTransportPort(transport_)) {
    const QString composed = host + ":" + QString::number(*port);
    setAddr(composed);
    lastAutoGeneratedAddr_ = composed;
  }
}

bool ChatViewModel::addressIsAutoGenerated() const {
  if (!lastAutoGeneratedAddr_) return addr_.isEmpty() || addr_ == app::serviceHost();
  return addr_ == *lastAutoGeneratedAddr_;
}

void ChatViewModel::noteEnteredAddress(const QString& text) {
  if (text.isEmpty()) {
    manualHost_.reset();
    lastAutoGeneratedAddr_.reset();
    return;
  }
  const auto host = serverHost(text);
  if (host && *host != app::serviceHost()) manualHost_ = *host;
}

void ChatViewModel::saveConnection() {
  app::writeSavedConnection(*app::openUserSettings(), {addr_, selfId_, skipTls_, transport_});
}

void ChatViewModel::loadSavedConnection() {
  const app::SavedConnection stored = app::readSavedConnection(*app::openUserSettings());
  const QString saved = stored.addr;
  setSelfId(stored.selfId);
  setSkipTls(stored.skipTls);
  const QString mode = stored.transport;
  if (mode != transport_) {
    transport_ = mode;
    emit transportChanged();
  }
  setAddr(saved);
  lastAutoGeneratedAddr_ = saved;
  applyTransportDefaultPort();
}

void ChatViewModel::setDebugMode(bool on) {
  if (on == debugMode_) return;
  debugMode_ = on;
  emit debugModeChanged();
  app::openUserSettings()->setValue("debugMode", on);
  logActivity(QStringLiteral("debug log ") + (on ? "on" : "off"));
  reconnect();
}

void ChatViewModel::debugLog(const QString& message) {
  if (!debugMode_) return;
  appendActivityLine(activityLine("DBG " + message));
}

void ChatViewModel::logSDKLine(const QString& level, const QString& message) {
  if (level == "DEBUG" && !debugMode_) return;
  appendActivityLine(activityLine("[" + level + "] " + message));
}

void ChatViewModel::later(std::function<void(ChatViewModel&)> fn) {
  QPointer<ChatViewModel> weak(this);
  QMetaObject::invokeMethod(
      this,
      [weak, fn = std::move(fn)] {
        if (weak) fn(*weak);
      },
      Qt::QueuedConnection);
}

void ChatViewModel::onMainThread(const QPointer<ChatViewModel>& weak,
                                 std::function<void(ChatViewModel&)> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [weak, fn = std::move(fn)] {
        if (weak) fn(*weak);
      },
      Qt::QueuedConnection);
}

void ChatViewModel::inBackground(std::function<void()> work) { pool_.start(std::move(work)); }

void ChatViewModel::closeClientSilently() {
  if (!client_) return;
  client_->close();
  client_.reset();
}

}  // namespace kandro::chat
