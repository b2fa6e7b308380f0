#include "app/root/root_view_model.h"

#include <QPointer>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

#include "app/account/connection_settings.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/launch_prompts.h"
#include "app/client/pending_tokens.h"
#include "app/client/sdk_bridge.h"
#include "app/media/prep/media_auto_download.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/badge_count.h"
#include "app/platform/push_authorization.h"
#include "app/platform/push_notification_service.h"
#include "app/root/opened_group_link.h"
#include "app/store/storage_service.h"

namespace kandro::root {

using account::ChatSurface;
using State = calls::CallSurface::State;

namespace {

std::optional<ChatSummary> findChat(const AppSurface* app, const QString& id) {
  if (!app || id.isEmpty()) {
    return std::nullopt;
  }
  for (const ChatSummary& chat : app->chats()) {
    if (chat.id == id) {
      return chat;
    }
  }
  return std::nullopt;
}

int unreadTotal(const AppSurface* app) {
  if (!app) {
    return 0;
  }
  int total = 0;
  for (const ChatSummary& chat : app->chats()) {
    total += chat.unreadCount;
  }
  return total;
}

bool autoConnectSwitchedOff() { return !app::autoConnectOn(*app::openUserSettings()); }

// Where the user is, for the stall meter's lines.
diagnostics::StallPlace stallPlaceOf(const AppSurface* app, const QString& selectedChatId,
                                     const calls::CallSurface* call) {
  diagnostics::StallPlace place;
  if (const auto chat = findChat(app, selectedChatId)) {
    if (chat->kind == QLatin1String("direct")) place.chat = store::ChatKind::direct;
    if (chat->kind == QLatin1String("group")) place.chat = store::ChatKind::group;
    if (chat->kind == QLatin1String("channel")) place.chat = store::ChatKind::channel;
  }
  place.call = call && call->state() != calls::CallSurface::State::Idle;
  return place;
}

}  // namespace

RootHooks RootHooks::defaults() {
  RootHooks h;
  h.askPermissionsOnce = [](std::function<void(bool)> onNotificationAuthorization) {
    // Nothing to grant on this desktop: the platform answers at once.
    static app::DesktopLaunchPlatform platform;
    auto* prompts = new app::LaunchPrompts(platform, std::move(onNotificationAuthorization), {},
                                           QCoreApplication::instance());
    prompts->askPermissionsOnce();
  };
  h.scheduleDeferredAutoConnect = [](std::function<void()> step) {
    QTimer::singleShot(500, QCoreApplication::instance(), std::move(step));
  };
  h.setSdkLanguage = app::setSdkLanguage;
  return h;
}

void RootHooks::measureStallsWith(diagnostics::StallMeter& meter) {
  startStallMeter = [&meter](const QString& tab, std::function<diagnostics::StallPlace()> place) {
    meter.tab = tab;
    meter.place = std::move(place);
    meter.start();
  };
  stopStallMeter = [&meter] { meter.stop(); };
  setStallTab = [&meter](const QString& tab) { meter.tab = tab; };
}

RootViewModel::RootViewModel(QObject* parent) : RootViewModel(RootHooks::defaults(), parent) {
  // A clicked notification's chat: found in the store of the root's
  // services, or made there.
  hooks_.ensureChatForPeer = [this](const QString& peerId) {
    if (services_ == nullptr) return QString();
    const auto chat = services_->storage().chats().ensureChat(peerId.toStdString());
    if (!chat) return QString();
    // A chat made just now (a missed call of someone who never wrote) was
    // announced by the store when it was saved, and so is listed before it
    // is opened.
    return QString::fromStdString(chat->id().toString());
  };
}

void RootViewModel::setServices(RootServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  const RootServices::Platform& platform = services->platform();
  if (platform.stallMeter != nullptr) hooks_.measureStallsWith(*platform.stallMeter);
  if (auto* notices = platform.desktopNotifications) {
    if (!hooks_.setBadgeCount) {
      hooks_.setBadgeCount = [notices](int n) { notices->setBadgeCount(n); };
      // The models may have come first: the badge is written as they count.
      if (counts_->totalUnreadCount() + counts_->unseenMissedCalls() != 0) {
        counts_->updateDockBadge();
      }
    }
    if (!hooks_.takeTappedChat) {
      hooks_.takeTappedChat = [notices] { return notices->takeTappedChat(); };
      connect(notices, &app::PushNotificationService::chatTapped, this,
              &RootViewModel::openTappedChat);
    }
  }
  if (auto* autoDownload = platform.autoDownload) {
    if (!hooks_.watchNetwork) {
      hooks_.watchNetwork = [autoDownload] { (void)autoDownload->rules(); };
    }
    if (!hooks_.autoDownload) {
      hooks_.autoDownload = autoDownload;
      followNetwork();
    }
  }
  if (!hooks_.language) {
    hooks_.language = &services->language();
    followLanguage();
  }
  if (!hooks_.groupLinks) {
    hooks_.groupLinks = &services->groupLinks();
    groupLink_->follow();
  }
  emit servicesChanged();
}

void RootViewModel::classBegin() {
  if (!hooks_.notices) {
    hooks_.notices = app::providedByEngine<app::AppNotifications>(qmlEngine(this));
    followNotifications();
  }
}

RootViewModel::RootViewModel(RootHooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      sheets_(new RootSheets(this)),
      mediaViewer_(new MediaViewerState(this)),
      callOverlay_(new CallOverlay(this)) {
  BadgeCounts::Sources sources;
  sources.unread = [this] { return unreadTotal(appVM_); };
  sources.missedCalls = [this] {
    if (hooks_.unseenMissedCallCount) return hooks_.unseenMissedCallCount();
    return callVM_ ? callVM_->unseenMissedCallCount() : 0;
  };
  sources.setBadge = [this](int n) {
    if (hooks_.setBadgeCount) hooks_.setBadgeCount(n);
  };
  counts_ = new BadgeCounts(std::move(sources), this);
  const auto showChats = [this] {
    // Before any sign-in the settings tab with its connect panel stays.
    if (chatVM_ && chatVM_->hasEverConnected()) {
      setSelectedTab(Tab::Chats);
    }
  };
  groupLink_ = new GroupLinkInbox([this] { return hooks_.groupLinks; }, showChats, this);
  connect(groupLink_, &GroupLinkInbox::arrived, this, &RootViewModel::windowRequested);
  followNotifications();
  followNetwork();
  groupLink_->follow();
  followLanguage();
}

void RootViewModel::followNetwork() {
  if (hooks_.autoDownload == nullptr) return;
  connect(hooks_.autoDownload, &media::SystemMediaAutoDownload::networkAvailable, this, [this] {
    if (chatVM_) {
      chatVM_->notifyNetworkAvailable();
    }
  });
}

void RootViewModel::followNotifications() {
  if (hooks_.notices == nullptr) return;
  app::AppNotifications& bus = *hooks_.notices;
  connect(&bus, &app::AppNotifications::showChat, this, [this](const QString& chatId) {
    if (chatId.isEmpty()) {
      return;
    }
    setSelectedTab(Tab::Chats);
    setSelectedChatId(chatId);
  });
  connect(&bus, &app::AppNotifications::chatDeleted, this, [this] {
    if (!findChat(appVM_, selectedChatId_)) {
      setSelectedChatId(QString());
    }
  });
  connect(&bus, &app::AppNotifications::registrationConfirmationTokenReceived, this,
          [this](const QString& token) {
            app::PendingRegistrationToken().clear();
            sheets_->handleRegistrationToken(token);
          });
  connect(&bus, &app::AppNotifications::emailChangeConfirmationTokenReceived, this,
          [this](const QString& token) {
            app::PendingEmailChangeToken().clear();
            sheets_->handleEmailChangeToken(token);
          });
  connect(&bus, &app::AppNotifications::recoveryRedeemTokenReceived, this,
          [this](const QString& token) {
            app::PendingRecoveryRedeemToken().clear();
            sheets_->handleRecoveryToken(token);
          });
  connect(&bus, &app::AppNotifications::showAbout, this, [this] { sheets_->setShowAbout(true); });
  connect(&bus, &app::AppNotifications::showMediaViewer, mediaViewer_,
          &MediaViewerState::openMediaViewer);
}

void RootViewModel::followLanguage() {
  if (hooks_.language == nullptr) return;
  connect(hooks_.language, &app::AppLanguageObserver::appLanguageChanged, this,
          &RootViewModel::applyLanguageChange, Qt::UniqueConnection);
}

void RootViewModel::setChatVM(ChatSurface* vm) {
  if (chatVM_ == vm) {
    return;
  }
  if (chatVM_) {
    chatVM_->disconnect(this);
    chatVM_->alerts()->disconnect(this);
  }
  chatVM_ = vm;
  if (chatVM_) {
    connect(chatVM_, &ChatSurface::connectedChanged, this, &RootViewModel::connectedChanged);
    connect(chatVM_->alerts(), &account::SessionAlerts::openConnectRequestedChanged, this, [this] {
      if (chatVM_ && chatVM_->alerts()->openConnectRequested()) {
        setSelectedTab(Tab::Settings);
      }
    });
  }
  emit modelsChanged();
}

void RootViewModel::setAppVM(AppSurface* vm) {
  if (appVM_ == vm) {
    return;
  }
  if (appVM_) {
    appVM_->disconnect(this);
  }
  appVM_ = vm;
  if (appVM_) {
    connect(appVM_, &AppSurface::chatsChanged, this, &RootViewModel::chatsChanged);
  }
  emit modelsChanged();
  chatsChanged();
}

void RootViewModel::setCallVM(calls::CallSurface* vm) {
  if (callVM_ == vm) {
    return;
  }
  if (callVM_) {
    callVM_->disconnect(this);
  }
  callVM_ = vm;
  if (callVM_) {
    connect(callVM_, &calls::CallSurface::stateTransition, this, &RootViewModel::callStateChanged);
    connect(callVM_, &calls::CallSurface::historyWritten, counts_,
            &BadgeCounts::refreshMissedCalls);
  }
  emit modelsChanged();
  callOverlay_->setCallVM(vm);
}

void RootViewModel::setSelectedTab(Tab tab) {
  if (selectedTab_ == tab) {
    return;
  }
  selectedTab_ = tab;
  emit selectedTabChanged();
  if (hooks_.setStallTab) hooks_.setStallTab(selectedTabName());
  // The calls tab's history marks every row seen when it comes on screen.
  counts_->refreshMissedCalls();
}

QString RootViewModel::selectedTabName() const {
  switch (selectedTab_) {
    case Tab::Contacts:
      return QStringLiteral("contacts");
    case Tab::Chats:
      return QStringLiteral("chats");
    case Tab::Calls:
      return QStringLiteral("calls");
    case Tab::Settings:
      return QStringLiteral("settings");
  }
  return QStringLiteral("settings");
}

void RootViewModel::setSelectedChatId(const QString& id) {
  if (selectedChatId_ == id) {
    return;
  }
  selectedChatId_ = id;
  emit selectedChatIdChanged();
  // Stale selection guard: an id that no chat has is dropped at once.
  if (!selectedChatId_.isEmpty() && !findChat(appVM_, selectedChatId_)) {
    selectedChatId_.clear();
    emit selectedChatIdChanged();
  }
  if (appVM_) {
    appVM_->setVisibleChatId(selectedChatId_);
  }
  emit openChatChanged();
}

bool RootViewModel::hasOpenChat() const { return findChat(appVM_, selectedChatId_).has_value(); }

QString RootViewModel::openChatTitle() const {
  const auto chat = findChat(appVM_, selectedChatId_);
  return chat ? chat->title : QString();
}

void RootViewModel::startUp() {
  // The sink runs its registration only while this view model exists.
  hooks_.askPermissionsOnce(app::pushAuthorizationSink(this, [this] {
    if (chatVM_) {
      chatVM_->registerForPush();
    }
  }));
  if (appVM_) {
    appVM_->start();
  }
  openTappedChat();
  groupLink_->take();
  if (!chatVM_) {
    return;
  }
  chatVM_->loadSavedConnection();
  if (QObject* client = chatVM_->client(); client && callVM_) {
    callVM_->attachClient(client);
  }
  if (auto token = app::PendingRegistrationToken().take()) {
    sheets_->handleRegistrationToken(*token);
  }
  if (auto token = app::PendingEmailChangeToken().take()) {
    sheets_->handleEmailChangeToken(*token);
  }
  if (auto token = app::PendingRecoveryRedeemToken().take()) {
    sheets_->handleRecoveryToken(*token);
  }
  if (!chatVM_->connected() && !chatVM_->hasStoredSession()) {
    chatVM_->alerts()->setOpenConnectRequested(true);
  }
  if (chatVM_->connected() || autoConnectSwitchedOff()) {
    return;
  }
  setDeferredPending(true);
  QPointer<RootViewModel> self(this);
  hooks_.scheduleDeferredAutoConnect([self] {
    if (self) {
      self->deferredAutoConnect();
    }
  });
}

void RootViewModel::deferredAutoConnect() {
  setDeferredPending(false);
  if (!chatVM_) {
    return;
  }
  if (chatVM_->resumeStoredSession(true)) {
    return;
  }
  // The typed password lives only in the connect panel's field.
  emit chatVM_->typedSignInRequested();
}

void RootViewModel::handleActivation(bool active) {
  if (!active) {
    return;
  }
  if (hooks_.watchNetwork) {
    hooks_.watchNetwork();
  }
  if (chatVM_) {
    chatVM_->notifyNetworkAvailable();
  }
  counts_->refreshMissedCalls();
  counts_->updateDockBadge();
  if (chatVM_) {
    chatVM_->sendSharedItems();
    if (!chatVM_->connected() && !autoConnectSwitchedOff()) {
      chatVM_->resumeStoredSession(true);
    }
  }
}

void RootViewModel::handleApplicationState(int state) {
  if (state == Qt::ApplicationActive) {
    if (hooks_.startStallMeter) {
      QPointer<RootViewModel> self(this);
      hooks_.startStallMeter(selectedTabName(), [self] {
        return self ? stallPlaceOf(self->appVM_, self->selectedChatId_, self->callVM_)
                    : diagnostics::StallPlace{};
      });
    }
  } else if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
    if (hooks_.stopStallMeter) hooks_.stopStallMeter();
  }
}

void RootViewModel::connectedChanged() {
  if (!chatVM_ || !chatVM_->connected()) {
    return;
  }
  // A session back after a lost connection leaves the user where they are
  // (a settings page half filled in, the calls list); a sign-in or a new
  // client starts on the chats.
  if (!chatVM_->connectionResumed()) setSelectedTab(Tab::Chats);
  if (QObject* client = chatVM_->client(); client && callVM_) {
    callVM_->attachClient(client);
  }
  chatVM_->sendSharedItems();
}

void RootViewModel::chatsChanged() {
  emit openChatChanged();
  counts_->chatsChanged();
  // A selection whose chat left the list shows the placeholder.
  if (!selectedChatId_.isEmpty() && !findChat(appVM_, selectedChatId_)) {
    setSelectedChatId(QString());
  }
}

void RootViewModel::openTappedChat() {
  const auto peer = hooks_.takeTappedChat ? hooks_.takeTappedChat() : std::nullopt;
  if (!peer || !chatVM_ || !chatVM_->hasEverConnected()) {
    return;
  }
  const QString chatId = hooks_.ensureChatForPeer ? hooks_.ensureChatForPeer(*peer) : QString();
  if (chatId.isEmpty()) {
    return;
  }
  setSelectedTab(Tab::Chats);
  setSelectedChatId(chatId);
  // The desktop leaves the window where it was; the person who clicked the
  // notification wants to read the chat.
  emit windowRequested();
}

void RootViewModel::startCallFromChat(const QString& peerId, const QString& roomId,
                                      const QString& kind) {
  if (callVM_) {
    callVM_->startCall(peerId, roomId, kind);
  }
}

void RootViewModel::signOutFromTermsGate() {
  if (chatVM_) {
    chatVM_->logout();
  }
}

void RootViewModel::applyLanguageChange() {
  if (hooks_.setSdkLanguage) {
    hooks_.setSdkLanguage(app::localizedBundle().code);
  }
}

void RootViewModel::callStateChanged(State from, State to) {
  const auto running = [](State s) {
    return s == State::Outgoing || s == State::Connecting || s == State::Active;
  };
  if (running(to) && !running(from)) {
    emit callWindowRequested();
  }
  if (to == State::Incoming && from != State::Incoming) {
    emit callRinging();
  }
  if (to == State::Ended) {
    counts_->refreshMissedCalls();
  }
  callOverlay_->transition(from, to);
}

void RootViewModel::setDeferredPending(bool v) {
  if (deferredPending_ != v) {
    deferredPending_ = v;
    emit deferredAutoConnectPendingChanged();
  }
}

}  // namespace kandro::root
