// The root window's C++ side: the shared view models and their wiring, the
// root view's start-up, activation, routing and call presentation, the chat
// rows, the palette and the view-modifier arithmetic.
#include <QtQml/qqmlextensionplugin.h>
#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/connection_settings.h"
#include "app/account/test_surfaces.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/pending_tokens.h"
#include "app/client/qml_services.h"
#include "app/media/prep/media_auto_download.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/root/app_models.h"
#include "app/root/chat_rows_model.h"
#include "app/root/opened_group_link.h"
#include "app/root/root_services.h"
#include "app/root/root_view_model.h"
#include "app/root/test_root_surfaces.h"
#include "app/root/text_image.h"
#include "app/root/window_presenter.h"
#include "app/store/storage_service.h"
#include "app/ui/palette.h"
#include "sdk/client/account/identity_error.h"

Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

using namespace kandro::root;
using kandro::account::testing::FakeChatSurface;
using kandro::root::testing::FakeAppSurface;
using kandro::root::testing::FakeCallSurface;
using kandro::ui::Palette;
using Tab = RootViewModel::Tab;
using CallState = kandro::calls::CallSurface::State;

namespace {

// A root view over test doubles, with the outside services recorded.
struct Harness {
  FakeChatSurface chat;
  FakeAppSurface app;
  FakeCallSurface call;
  std::function<void()> scheduled;
  QList<int> badges;
  int permissionAsks = 0;
  std::optional<QString> tapped;
  QStringList sdkLanguages;
  int missedCalls = 0;
  QStringList stallMeter;  // "start <tab>", "stop", "tab <tab>"
  std::function<kandro::diagnostics::StallPlace()> stallPlace;
  kandro::app::AppLanguageObserver language;
  kandro::app::AppNotifications bus;
  kandro::media::SystemMediaAutoDownload autoDownload;
  std::unique_ptr<RootViewModel> root;

  // `groupLinks` and `notices`, if given, must outlive the harness; without
  // `notices` the root hears `bus`.
  explicit Harness(OpenedGroupLink* groupLinks = nullptr,
                   kandro::app::AppNotifications* notices = nullptr) {
    RootHooks hooks;
    hooks.groupLinks = groupLinks;
    hooks.language = &language;
    hooks.notices = notices ? notices : &bus;
    hooks.autoDownload = &autoDownload;
    hooks.setBadgeCount = [this](int n) { badges << n; };
    hooks.unseenMissedCallCount = [this] { return missedCalls; };
    hooks.takeTappedChat = [this] { return std::exchange(tapped, std::nullopt); };
    hooks.ensureChatForPeer = [](const QString& peer) { return "chat-of-" + peer; };
    hooks.askPermissionsOnce = [this](const std::function<void(bool)>&) { ++permissionAsks; };
    hooks.scheduleDeferredAutoConnect = [this](std::function<void()> step) {
      scheduled = std::move(step);
    };
    hooks.setSdkLanguage = [this](const QString& code) { sdkLanguages << code; };
    hooks.startStallMeter = [this](const QString& tab,
                                   std::function<kandro::diagnostics::StallPlace()> place) {
      stallMeter << "start " + tab;
      stallPlace = std::move(place);
    };
    hooks.stopStallMeter = [this] { stallMeter << "stop"; };
    hooks.setStallTab = [this](const QString& tab) { stallMeter << "tab " + tab; };
    root = std::make_unique<RootViewModel>(hooks, nullptr);
    root->setChatVM(&chat);
    root->setAppVM(&app);
    root->setCallVM(&call);
  }
};

ChatSummary chat(const QString& id, int unread, const QString& kind = "direct") {
  return {id, "Chat " + id, kind, false, unread};
}

}  // namespace

class RootTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void appModelsCreatesAndWires();
  void appModelsHandsOutTheRealViewModels();
  void callIsOngoingFollowsCallState_data();
  void callIsOngoingFollowsCallState();

  void startUpDecidesPanelAndResume_data();
  void startUpDecidesPanelAndResume();
  void deferredAutoConnectFallsBackToPassword();
  void firstLaunchNotificationAnswerRegistersForPush();
  void connectionObserversSwitchTabs();
  void activationHandler();
  void unreadAndMissedCallBadges();
  void selectionRouting();
  void tappedNotificationNeedsEarlierConnection();
  void presentedWindowComesUp();
  void confirmationTokensOpenSheetsOnce();
  void openedGroupLinksReachTheChatsTabOnce();
  void callPresentation_data();
  void callPresentation();
  void mediaViewerRequests();
  void languageChangeReachesSdk();
  void defaultHooksHandTheLanguageToTheSdk();
  void stallMeterFollowsTheAppAndTheUser();
  void aRootUsesItsServicesAndItsEngineBus();
  void chatRowsModel();
  void chatRowsFollowChangesInPlace();

  void colorFromHex_data();
  void colorFromHex();
  void hexStringRoundsAndClamps_data();
  void hexStringRoundsAndClamps();
  void paletteFollowsTheme();
  void qmlReadsThePaletteTheEngineWasGiven();
  void settleDragBounds_data();
  void settleDragBounds();
  void tintOpacityRules();
  void textImageIsCached();

 private:
  QTemporaryDir home_;
};

void RootTest::initTestCase() {
  QVERIFY(home_.isValid());
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
}

void RootTest::init() {
  kandro::app::openUserSettings()->clear();
  kandro::app::PendingRegistrationToken().clear();
  kandro::app::PendingEmailChangeToken().clear();
  kandro::app::PendingRecoveryRedeemToken().clear();
}

void RootTest::appModelsCreatesAndWires() {
  QStringList order;
  QStringList logged;
  AppModelFactories f;
  f.makeChat = [&] {
    order << "chat";
    return std::make_unique<FakeChatSurface>();
  };
  f.makeApp = [&](kandro::account::ChatSurface&) {
    order << "app";
    return std::make_unique<FakeAppSurface>();
  };
  f.makeCall = [&] {
    order << "call";
    return std::make_unique<FakeCallSurface>();
  };
  f.logActivity = [&](const QString& line) { logged << line; };
  AppModels models(f);
  QCOMPARE(order, QStringList({"chat", "app", "call"}));
  QCOMPARE(models.app()->callVM.data(), models.call());
  models.call()->logHandler("call line");
  models.app()->logHandler("app line");
  QCOMPARE(logged, QStringList({"call line", "app line"}));
  // Doubles have no real view models behind them.
  QCOMPARE(models.property("chatViewModel").value<QObject*>(), nullptr);
  QCOMPARE(models.property("appViewModel").value<QObject*>(), nullptr);
}

// The real view models themselves are checked where the app's start makes
// them (the wiring tests); here, that each lookup gets the surface made.
void RootTest::appModelsHandsOutTheRealViewModels() {
  kandro::account::ChatSurface* seenChat = nullptr;
  AppSurface* seenApp = nullptr;
  AppModelFactories f;
  f.makeChat = [] { return std::make_unique<FakeChatSurface>(); };
  f.makeApp = [](kandro::account::ChatSurface&) { return std::make_unique<FakeAppSurface>(); };
  f.makeCall = [] { return std::make_unique<FakeCallSurface>(); };
  f.chatViewModelOf = [&](kandro::account::ChatSurface& chat) -> kandro::chat::ChatViewModel* {
    seenChat = &chat;
    return nullptr;
  };
  f.appViewModelOf = [&](AppSurface& app) -> kandro::state::AppViewModel* {
    seenApp = &app;
    return nullptr;
  };
  AppModels models(f);
  QCOMPARE(seenChat, models.chat());
  QCOMPARE(seenApp, models.app());
}

void RootTest::callIsOngoingFollowsCallState_data() {
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("ongoing");
  QTest::newRow("idle") << int(CallState::Idle) << false;
  QTest::newRow("ringing") << int(CallState::Incoming) << false;
  QTest::newRow("outgoing") << int(CallState::Outgoing) << true;
  QTest::newRow("connecting") << int(CallState::Connecting) << true;
  QTest::newRow("active") << int(CallState::Active) << true;
  QTest::newRow("ended") << int(CallState::Ended) << false;
}

void RootTest::callIsOngoingFollowsCallState() {
  QFETCH(int, state);
  QFETCH(bool, ongoing);
  AppModelFactories f;
  f.makeChat = [] { return std::make_unique<FakeChatSurface>(); };
  f.makeApp = [](kandro::account::ChatSurface&) { return std::make_unique<FakeAppSurface>(); };
  f.makeCall = [] { return std::make_unique<FakeCallSurface>(); };
  AppModels models(f);
  QVERIFY(!models.chat()->callIsOngoing());
  models.call()->setState(static_cast<CallState>(state));
  QCOMPARE(models.chat()->callIsOngoing(), ongoing);
}

void RootTest::startUpDecidesPanelAndResume_data() {
  QTest::addColumn<bool>("storedSession");
  QTest::addColumn<QVariant>("autoConnect");  // invalid: absent
  QTest::addColumn<bool>("panelRequested");
  QTest::addColumn<bool>("resumeScheduled");
  QTest::newRow("first launch") << false << QVariant() << true << true;
  QTest::newRow("stored session, auto-connect absent") << true << QVariant() << false << true;
  QTest::newRow("stored session, auto-connect on") << true << QVariant(true) << false << true;
  QTest::newRow("stored session, auto-connect off") << true << QVariant(false) << false << false;
  QTest::newRow("nothing stored, auto-connect off") << false << QVariant(false) << true << false;
}

void RootTest::startUpDecidesPanelAndResume() {
  QFETCH(bool, storedSession);
  QFETCH(QVariant, autoConnect);
  QFETCH(bool, panelRequested);
  QFETCH(bool, resumeScheduled);
  if (autoConnect.isValid()) {
    kandro::app::openUserSettings()->setValue(kandro::app::stored::kAutoConnect.name(),
                                              autoConnect);
  }
  Harness h;
  h.chat.storedSession = storedSession;
  h.root->startUp();
  QCOMPARE(h.permissionAsks, 1);
  QCOMPARE(h.app.startCalls, 1);
  QCOMPARE(h.chat.loadCalls, 1);
  QCOMPARE(h.chat.alerts()->openConnectRequested(), panelRequested);
  QCOMPARE(h.root->selectedTab(), Tab::Settings);
  QCOMPARE(bool(h.scheduled), resumeScheduled);
  QCOMPARE(h.root->deferredAutoConnectPending(), resumeScheduled);
  if (!resumeScheduled) {
    return;
  }
  h.scheduled();
  QVERIFY(!h.root->deferredAutoConnectPending());
  QCOMPARE(h.chat.startedResumes, storedSession ? 1 : 0);
  QCOMPARE(h.chat.connectCalls, 0);
  if (storedSession) {
    QTRY_VERIFY(h.chat.connected());
    QCOMPARE(h.root->selectedTab(), Tab::Chats);
  }
}

void RootTest::deferredAutoConnectFallsBackToPassword() {
  Harness h;
  h.chat.registerUser("alice", "pw");
  h.root->startUp();
  h.chat.setSelfId("alice");
  // The connect panel holds the typed password and answers the request.
  QObject::connect(&h.chat, &FakeChatSurface::typedSignInRequested, &h.chat,
                   [&h] { h.chat.connectWithPassword("pw"); });
  h.scheduled();
  QCOMPARE(h.chat.connectCalls, 1);
  QTRY_VERIFY(h.chat.connected());
}

// The program's own launch prompts: the notification answer of the first
// launch reaches the push registration; the next start asks nothing.
void RootTest::firstLaunchNotificationAnswerRegistersForPush() {
  for (int start = 1; start <= 2; ++start) {
    Harness h;
    h.root->setHooks([&h] {
      RootHooks hooks = RootHooks::defaults();
      hooks.scheduleDeferredAutoConnect = [&h](std::function<void()> step) {
        h.scheduled = std::move(step);
      };
      return hooks;
    }());
    h.root->startUp();
    QVERIFY(kandro::app::openUserSettings()->value("kandro_all_permissions_asked").toBool());
    if (start == 1) {
      QTRY_COMPARE(h.chat.pushRegistrations, 1);
    } else {
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      QCOMPARE(h.chat.pushRegistrations, 0);
    }
  }
}

void RootTest::connectionObserversSwitchTabs() {
  Harness h;
  h.root->setSelectedTab(Tab::Contacts);
  h.chat.setConnected(true);
  QCOMPARE(h.root->selectedTab(), Tab::Chats);
  QCOMPARE(h.chat.sharedItemsCalls, 1);
  h.chat.alerts()->setOpenConnectRequested(true);
  QCOMPARE(h.root->selectedTab(), Tab::Settings);
  // Becoming false changes nothing.
  h.chat.alerts()->setOpenConnectRequested(false);
  h.chat.setConnected(false);
  QCOMPARE(h.root->selectedTab(), Tab::Settings);
  // Every reconnection switches to the chats tab again.
  h.chat.setConnected(true);
  QCOMPARE(h.root->selectedTab(), Tab::Chats);
  // But the same session back after its connection was lost leaves the
  // user where they were; the shared items go out all the same.
  h.root->setSelectedTab(Tab::Settings);
  h.chat.setConnected(false);
  h.chat.setConnectionResumed(true);
  h.chat.setConnected(true);
  QCOMPARE(h.root->selectedTab(), Tab::Settings);
  QCOMPARE(h.chat.sharedItemsCalls, 3);
}

void RootTest::activationHandler() {
  Harness h;
  h.app.setChats({chat("a", 2)});
  h.missedCalls = 1;
  h.chat.storedSession = true;
  h.root->handleActivation(true);
  QCOMPARE(h.chat.networkAvailableCalls, 0);  // no client yet
  QCOMPARE(h.badges.last(), 3);
  QCOMPARE(h.chat.sharedItemsCalls, 1);
  QCOMPARE(h.chat.startedResumes, 1);
  QTRY_VERIFY(h.chat.connected());
  h.root->handleActivation(true);
  QCOMPARE(h.chat.networkAvailableCalls, 1);
  QCOMPARE(h.chat.startedResumes, 1);  // connected: no second resume
  h.root->handleActivation(false);
  QCOMPARE(h.chat.sharedItemsCalls, 3);  // two activations and one connection

  kandro::app::openUserSettings()->setValue(kandro::app::stored::kAutoConnect.name(), false);
  Harness off;
  off.chat.storedSession = true;
  off.root->handleActivation(true);
  QCOMPARE(off.chat.resumeCalls, 0);

  // The network watch's notice reaches the client only when there is one.
  emit h.autoDownload.networkAvailable();
  QCOMPARE(h.chat.networkAvailableCalls, 2);
  QCOMPARE(off.chat.networkAvailableCalls, 0);
}

void RootTest::unreadAndMissedCallBadges() {
  Harness h;
  QCOMPARE(h.root->counts()->totalUnreadCount(), 0);
  QSignalSpy counts(h.root->counts(), &BadgeCounts::countsChanged);
  h.app.setChats({chat("a", 2), chat("b", 3, "channel")});
  QCOMPARE(h.root->counts()->totalUnreadCount(), 5);
  QCOMPARE(h.badges.last(), 5);
  h.missedCalls = 2;
  h.root->counts()->refreshMissedCalls();
  QCOMPARE(h.root->counts()->unseenMissedCalls(), 2);
  QCOMPARE(h.badges.last(), 7);
  h.app.setChats({chat("a", 120)});
  QCOMPARE(h.root->counts()->totalUnreadCount(), 120);
  h.missedCalls = 0;
  h.app.setChats({});
  h.root->counts()->refreshMissedCalls();
  QCOMPARE(h.badges.last(), 0);
  QVERIFY(counts.count() >= 4);
}

void RootTest::selectionRouting() {
  Harness h;
  h.app.setChats({chat("a", 0), chat("b", 0)});
  auto& bus = h.bus;
  emit bus.showChat("b");
  QCOMPARE(h.root->selectedTab(), Tab::Chats);
  QCOMPARE(h.root->selectedChatId(), QString("b"));
  QCOMPARE(h.app.visibleChatId, QString("b"));
  QCOMPARE(h.root->openChatTitle(), QString("Chat b"));
  // Switching tabs keeps the open chat.
  h.root->setSelectedTab(Tab::Calls);
  QCOMPARE(h.root->selectedChatId(), QString("b"));
  // A deleted chat other than the open one keeps the selection.
  h.app.setChats({chat("b", 0)});
  emit bus.chatDeleted("a");
  QCOMPARE(h.root->selectedChatId(), QString("b"));
  // The open chat leaving the list brings back the placeholder.
  h.app.setChats({chat("a", 0)});
  QCOMPARE(h.root->selectedChatId(), QString());
  QVERIFY(!h.root->hasOpenChat());
  // An id that no chat has is dropped at once.
  h.root->setSelectedChatId("stale");
  QCOMPARE(h.root->selectedChatId(), QString());
}

void RootTest::tappedNotificationNeedsEarlierConnection() {
  Harness h;
  h.app.setChats({chat("chat-of-bob", 0)});
  QSignalSpy window(h.root.get(), &RootViewModel::windowRequested);
  h.tapped = "bob";
  h.root->openTappedChat();
  QVERIFY(!h.tapped);  // taken even though dropped
  QCOMPARE(h.root->selectedChatId(), QString());
  QCOMPARE(window.count(), 0);
  h.chat.setHasEverConnected(true);
  h.tapped = "bob";
  h.root->openTappedChat();
  QCOMPARE(h.root->selectedTab(), Tab::Chats);
  QCOMPARE(h.root->selectedChatId(), QString("chat-of-bob"));
  // The window comes up with the chat.
  QCOMPARE(window.count(), 1);
  // Nothing waiting: nothing opens, the window stays where it is.
  h.root->openTappedChat();
  QCOMPARE(window.count(), 1);
}

void RootTest::presentedWindowComesUp() {
  WindowPresenter presenter;
  presenter.present();  // no window: nothing to do
  QWindow window;
  presenter.setWindow(&window);
  // Started hidden (the share tool's launch).
  presenter.present();
  QVERIFY(window.isVisible());
  // Minimised in the meantime.
  window.showMinimized();
  QCOMPARE(window.visibility(), QWindow::Minimized);
  presenter.present();
  QVERIFY(window.visibility() != QWindow::Minimized);
  QVERIFY(window.isVisible());
}

void RootTest::confirmationTokensOpenSheetsOnce() {
  kandro::app::PendingRegistrationToken().set("reg-1");
  kandro::app::PendingRecoveryRedeemToken().set("rec-1");
  // A delivered token is announced on the bus the root hears.
  kandro::app::AppNotifications bus;
  Harness h(nullptr, &bus);
  QSignalSpy reg(h.root->sheets(), &RootSheets::registrationRedeemRequested);
  QSignalSpy rec(h.root->sheets(), &RootSheets::recoveryRedeemRequested);
  QSignalSpy mail(h.root->sheets(), &RootSheets::emailChangeRedeemRequested);
  h.root->startUp();
  QVERIFY(h.root->sheets()->showRegistration());
  QVERIFY(h.root->sheets()->showRecovery());
  QVERIFY(!h.root->sheets()->showEmailChangeConfirm());
  QCOMPARE(reg.count(), 1);
  QCOMPARE(reg.at(0).at(0).toString(), QString("reg-1"));
  QCOMPARE(rec.count(), 1);
  QVERIFY(!kandro::app::PendingRegistrationToken().take());

  // A link while the window runs: the holder is emptied, the notice's copy used.
  kandro::app::deliverConfirmationToken(bus, kandro::app::ConfirmationKind::emailChange, "mail-1");
  QTRY_COMPARE(mail.count(), 1);
  QCOMPARE(mail.at(0).at(0).toString(), QString("mail-1"));
  QVERIFY(h.root->sheets()->showEmailChangeConfirm());
  QVERIFY(!kandro::app::PendingEmailChangeToken().take());
}

void RootTest::openedGroupLinksReachTheChatsTabOnce() {
  const QString first = "https://kandro.org/g/g-1?i=abc";
  const QString second = "https://kandro.org/g/g-2?i=def";
  // A link of the start, held before the window: taken at its start-up,
  // while the settings tab stays for a user who never signed in.
  OpenedGroupLink links;
  links.open(first);
  Harness h(&links);
  QSignalSpy window(h.root.get(), &RootViewModel::windowRequested);
  h.root->startUp();
  QCOMPARE(h.root->groupLink()->link(), first);
  QCOMPARE(h.root->selectedTab(), Tab::Settings);
  QVERIFY(!links.take());
  h.root->groupLink()->taken();
  QCOMPARE(h.root->groupLink()->link(), QString());

  // One handed over while the window runs: the chats tab, the window to
  // the front; acted on once.
  h.chat.setHasEverConnected(true);
  const int before = window.count();
  links.open(second);
  QCOMPARE(h.root->groupLink()->link(), second);
  QCOMPARE(h.root->selectedTab(), Tab::Chats);
  QCOMPARE(window.count(), before + 1);
  QVERIFY(!links.take());
  h.root->groupLink()->taken();
  h.root->startUp();
  QCOMPARE(h.root->groupLink()->link(), QString());
}

void RootTest::callPresentation_data() {
  QTest::addColumn<QList<int>>("states");
  QTest::addColumn<int>("windowRequests");
  QTest::addColumn<QString>("overlay");
  // How often the main window is asked to show a ringing call.
  QTest::addColumn<int>("rings");
  using S = CallState;
  QTest::newRow("placed call opens the window")
      << QList<int>{int(S::Outgoing)} << 1 << QString() << 0;
  QTest::newRow("outgoing to active: no second request")
      << QList<int>{int(S::Outgoing), int(S::Active)} << 1 << QString() << 0;
  QTest::newRow("ringing shows the overlay and the main window")
      << QList<int>{int(S::Incoming)} << 0 << QString("incoming") << 1;
  QTest::newRow("answered call opens the window")
      << QList<int>{int(S::Incoming), int(S::Connecting)} << 1 << QString() << 1;
  QTest::newRow("missed call leaves the ended overlay")
      << QList<int>{int(S::Incoming), int(S::Ended)} << 0 << QString("ended") << 1;
  QTest::newRow("finished call shows no overlay")
      << QList<int>{int(S::Outgoing), int(S::Active), int(S::Ended)} << 1 << QString() << 0;
  QTest::newRow("new call after a missed one hides the overlay")
      << QList<int>{int(S::Incoming), int(S::Ended), int(S::Outgoing)} << 1 << QString() << 1;
  QTest::newRow("each ringing call shows the main window")
      << QList<int>{int(S::Incoming), int(S::Idle), int(S::Incoming)} << 0 << QString("incoming")
      << 2;
}

void RootTest::callPresentation() {
  QFETCH(QList<int>, states);
  QFETCH(int, windowRequests);
  QFETCH(QString, overlay);
  QFETCH(int, rings);
  Harness h;
  QSignalSpy window(h.root.get(), &RootViewModel::callWindowRequested);
  QSignalSpy ringing(h.root.get(), &RootViewModel::callRinging);
  for (int s : states) {
    h.call.setState(static_cast<CallState>(s), "peer", "audio", "over");
  }
  QCOMPARE(window.count(), windowRequests);
  QCOMPARE(ringing.count(), rings);
  QCOMPARE(h.root->callOverlay()->kind(), overlay);
  QCOMPARE(h.root->callOverlay()->shown(), !overlay.isEmpty());
}

void RootTest::mediaViewerRequests() {
  Harness h;
  auto& bus = h.bus;
  emit bus.showMediaViewer(QString(), true, true);
  QVERIFY(!h.root->mediaViewer()->hasViewed());
  emit bus.showMediaViewer("/tmp/a.jpg", false, false);
  emit bus.showMediaViewer("/tmp/b.gif", false, true);
  QVERIFY(h.root->mediaViewer()->hasViewed());
  QCOMPARE(h.root->mediaViewer()->viewedPath(), QString("/tmp/b.gif"));
  QVERIFY(h.root->mediaViewer()->viewedLoops());
  h.root->mediaViewer()->closeMediaViewer();
  QVERIFY(!h.root->mediaViewer()->hasViewed());
  emit bus.showAbout();
  QVERIFY(h.root->sheets()->showAbout());
}

void RootTest::stallMeterFollowsTheAppAndTheUser() {
  Harness h;
  h.app.setChats({chat("d", 0), chat("g", 0, "group")});
  h.root->handleApplicationState(Qt::ApplicationActive);
  h.root->handleApplicationState(Qt::ApplicationInactive);  // changes nothing
  h.root->setSelectedTab(Tab::Chats);
  h.root->handleApplicationState(Qt::ApplicationHidden);
  QCOMPARE(h.stallMeter, (QStringList{"start settings", "tab chats", "stop"}));

  QVERIFY(h.stallPlace);
  QVERIFY(!h.stallPlace().chat.has_value());
  h.root->setSelectedChatId("g");
  QCOMPARE(h.stallPlace().chat, std::optional(kandro::store::ChatKind::group));
  QVERIFY(!h.stallPlace().call);
  h.call.moveTo(static_cast<int>(CallState::Active), "bob", "audio");
  QVERIFY(h.stallPlace().call);
  h.root->setSelectedChatId("gone");
  QVERIFY(!h.stallPlace().chat.has_value());
}

// A root given services drives their stall meter, hands their language's
// changes to the SDK, hands their network watch's notice to the client and
// takes the group links of their holder; one the QML
// engine makes routes the notifications of the bus that engine was given. A
// root given neither measures nothing and hears none.
void RootTest::aRootUsesItsServicesAndItsEngineBus() {
  kandro::diagnostics::StallMeter meter({}, false);
  kandro::app::AppNotifications bus;
  kandro::store::StorageService storage;
  kandro::app::AppLanguageObserver language;
  OpenedGroupLink groupLinks;
  kandro::media::SystemMediaAutoDownload autoDownload;
  RootServices services(storage, language, groupLinks,
                        {.stallMeter = &meter, .autoDownload = &autoDownload});
  for (const bool given : {true, false}) {
    QQmlEngine engine;
    if (given) kandro::app::provideToEngine(engine, &bus);
    RootHooks hooks;
    QStringList sdkLanguages;
    hooks.setSdkLanguage = [&sdkLanguages](const QString& code) { sdkLanguages << code; };
    hooks.watchNetwork = [] {};  // no system network watch in a test
    FakeChatSurface chat;
    RootViewModel root(std::move(hooks), nullptr);
    root.setChatVM(&chat);
    QQmlEngine::setContextForObject(&root, engine.rootContext());
    root.classBegin();
    if (given) root.setServices(&services);
    meter.tab.clear();
    root.setSelectedTab(Tab::Chats);
    root.handleApplicationState(Qt::ApplicationActive);
    QCOMPARE(meter.tab, given ? QStringLiteral("chats") : QString());
    root.handleApplicationState(Qt::ApplicationHidden);
    emit bus.showAbout();
    QCOMPARE(root.sheets()->showAbout(), given);
    emit language.appLanguageChanged(QStringLiteral("de"));
    QCOMPARE(sdkLanguages.size(), given ? 1 : 0);
    chat.storedSession = true;
    QVERIFY(chat.resumeStoredSession(true));
    QTRY_VERIFY(chat.connected());  // a client to hand the network's notice to
    emit autoDownload.networkAvailable();
    QCOMPARE(chat.networkAvailableCalls, given ? 1 : 0);
    groupLinks.open(QStringLiteral("https://kandro.org/g/g-1?i=abc"));
    QCOMPARE(root.groupLink()->link().isEmpty(), !given);
    groupLinks.take();
  }
}

void RootTest::languageChangeReachesSdk() {
  Harness h;
  emit h.language.appLanguageChanged("de");
  QCOMPARE(h.sdkLanguages.size(), 1);
  QVERIFY(!h.sdkLanguages.first().isEmpty());
}

// The app's own hooks: a language chosen while the app runs is the one the
// SDK's later requests carry, not the one of the launch.
void RootTest::defaultHooksHandTheLanguageToTheSdk() {
  const std::string before = kandro::client::identityLanguage();
  RootHooks::defaults().setSdkLanguage(QStringLiteral("de"));
  QCOMPARE(QString::fromStdString(kandro::client::identityLanguage()), QStringLiteral("de"));
  kandro::client::SetLanguage(before);
}

void RootTest::chatRowsModel() {
  FakeAppSurface app;
  ChatRowsModel rows;
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
  rows.setAppVM(&app);
  QCOMPARE(rows.rowCount(), 0);
  app.setChats({chat("a", 1), chat("b", 4, "group")});
  QCOMPARE(rows.rowCount(), 2);
  const QModelIndex second = rows.index(1);
  QCOMPARE(rows.data(second, ChatRowsModel::ChatIdRole).toString(), QString("b"));
  QCOMPARE(rows.data(second, ChatRowsModel::KindRole).toString(), QString("group"));
  QCOMPARE(rows.data(second, ChatRowsModel::UnreadCountRole).toInt(), 4);
  QCOMPARE(rows.data(second, Qt::DisplayRole).toString(), QString("Chat b"));
}

// One chat's change touches its row only (a move when its place changes);
// after a seeded run of changes the rows are the app state's chats.
void RootTest::chatRowsFollowChangesInPlace() {
  FakeAppSurface app;
  ChatRowsModel rows;
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
  rows.setAppVM(&app);
  app.setChats({chat("a", 0), chat("b", 0), chat("c", 0)});
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  QSignalSpy moves(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
  app.setChats({chat("c", 2), chat("a", 0), chat("b", 0)});
  QCOMPARE(resets.count(), 0);
  QCOMPARE(moves.count(), 1);
  QCOMPARE(changes.count(), 1);
  QCOMPARE(changes.first().at(0).toModelIndex().row(), 0);
  QCOMPARE(rows.data(rows.index(0), ChatRowsModel::UnreadCountRole).toInt(), 2);

  const auto listed = [&rows] {
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
      const QModelIndex at = rows.index(i);
      out << rows.data(at, ChatRowsModel::ChatIdRole).toString() + "|" +
                 rows.data(at, ChatRowsModel::TitleRole).toString() + "|" +
                 rows.data(at, ChatRowsModel::KindRole).toString() + "|" +
                 QString::number(rows.data(at, ChatRowsModel::UnreadCountRole).toInt());
    }
    return out;
  };
  const auto expected = [&app] {
    QStringList out;
    for (const ChatSummary& c : app.chats()) {
      out << c.id + "|" + c.title + "|" + c.kind + "|" + QString::number(c.unreadCount);
    }
    return out;
  };
  for (const quint32 seed : {1u, 2u, 3u}) {
    QRandomGenerator random(seed);
    QList<ChatSummary> chats;
    for (int step = 0; step < 200; ++step) {
      const int kind = random.bounded(4);
      if (kind == 0 || chats.isEmpty()) {
        chats.insert(random.bounded(chats.size() + 1),
                     chat(QString::number(random.bounded(12)), random.bounded(5)));
        // One row per chat id.
        for (int i = chats.size() - 1; i > 0; --i) {
          for (int j = 0; j < i; ++j) {
            if (chats.at(j).id == chats.at(i).id) {
              chats.removeAt(i);
              break;
            }
          }
        }
      } else if (kind == 1) {
        chats.removeAt(random.bounded(chats.size()));
      } else if (kind == 2) {
        chats.move(random.bounded(chats.size()), 0);
        chats[0].unreadCount = random.bounded(5);
      } else {
        ChatSummary& changed = chats[random.bounded(chats.size())];
        changed.title = "Renamed " + QString::number(random.bounded(3));
      }
      app.setChats(chats);
      QCOMPARE(listed(), expected());
    }
  }
  QCOMPARE(resets.count(), 0);
}

void RootTest::colorFromHex_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("rgb");  // "<none>" for no colour
  QTest::newRow("white") << "#FFFFFF"
                         << "#ffffff";
  QTest::newRow("lower case") << "#ffffff"
                              << "#ffffff";
  QTest::newRow("mixed") << "#12aB3F"
                         << "#12ab3f";
  QTest::newRow("no hash") << "FFFFFF"
                           << "<none>";
  QTest::newRow("short form") << "#FFF"
                              << "<none>";
  QTest::newRow("too long") << "#FFFFFF0"
                            << "<none>";
  QTest::newRow("not hex") << "#GG0000"
                           << "<none>";
  QTest::newRow("minus sign") << "#-00001"
                              << "<none>";
  QTest::newRow("plus sign as the parser reads it") << "#+00001"
                                                    << "#000001";
  QTest::newRow("seven characters, more code units") << QString::fromUtf8("#1234😀") << "<none>";
}

void RootTest::colorFromHex() {
  QFETCH(QString, text);
  QFETCH(QString, rgb);
  const auto c = kandro::ui::colorFromHex(text);
  QCOMPARE(c ? c->name() : QStringLiteral("<none>"), rgb);
  if (c) {
    QCOMPARE(c->alphaF(), 1.0f);
  }
}

void RootTest::hexStringRoundsAndClamps_data() {
  QTest::addColumn<QColor>("color");
  QTest::addColumn<QString>("text");
  QTest::newRow("round trip") << *kandro::ui::colorFromHex("#12AB3F") << "#12AB3F";
  QTest::newRow("half rounds up") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "#808080";
  QTest::newRow("clamped extended range") << QColor::fromRgbF(-0.2f, 1.3f, 0.0f) << "#00FF00";
}

void RootTest::hexStringRoundsAndClamps() {
  QFETCH(QColor, color);
  QFETCH(QString, text);
  QCOMPARE(kandro::ui::hexString(color).value_or("<none>"), text);
  QVERIFY(!kandro::ui::hexString(QColor()));
}

void RootTest::paletteFollowsTheme() {
  Palette p(nullptr);
  p.setSystemDark(false);
  p.setTheme("system");
  QCOMPARE(p.gray6().name(), QString("#f2f2f7"));
  QCOMPARE(p.gray5().name(), QString("#e5e5ea"));
  QCOMPARE(p.gray4().name(), QString("#d1d1d6"));
  QCOMPARE(p.gray3().name(), QString("#c7c7cc"));
  p.setSystemDark(true);
  QCOMPARE(p.gray6().name(), QString("#1c1c1e"));
  QCOMPARE(p.gray5().name(), QString("#2c2c2e"));
  QCOMPARE(p.gray4().name(), QString("#3a3a3c"));
  QCOMPARE(p.gray3().name(), QString("#48484a"));
  p.setTheme("light");
  QCOMPARE(p.gray6().name(), QString("#f2f2f7"));
  QCOMPARE(kandro::app::openUserSettings()->value("appTheme").toString(), QString("light"));
  p.setSystemDark(false);
  p.setTheme("dark");
  QVERIFY(p.dark());
  // A new palette reads the stored theme.
  Palette again(nullptr);
  QCOMPARE(again.theme(), QString("dark"));
}

// The screens read the palette the app's start handed to their engine, not
// one made for them: a palette whose appearance differs from a new one's is
// what QML reads.
void RootTest::qmlReadsThePaletteTheEngineWasGiven() {
  const Palette fresh(nullptr);
  Palette given(nullptr);
  given.setSystemDark(!fresh.dark());
  QCOMPARE_NE(given.dark(), fresh.dark());
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  kandro::app::lendSingleton(engine, given);
  QQmlComponent component(&engine);
  component.setData(R"(import QtQuick
import Kandro.Ui
QtObject {
  readonly property QtObject palette: AppPalette
  readonly property bool dark: AppPalette.dark
  readonly property color gray6: AppPalette.gray6
})",
                    QUrl(QStringLiteral("qrc:/palette_reader.qml")));
  const std::unique_ptr<QObject> reader(component.create());
  QVERIFY2(reader, qPrintable(component.errorString()));
  QCOMPARE(reader->property("dark").toBool(), given.dark());
  QCOMPARE(reader->property("gray6").value<QColor>(), given.gray6());
  QCOMPARE(reader->property("palette").value<QObject*>(), static_cast<QObject*>(&given));
}

void RootTest::settleDragBounds_data() {
  QTest::addColumn<QPointF>("settled");
  QTest::addColumn<QPointF>("translation");
  QTest::addColumn<QSizeF>("window");  // invalid: no key window
  QTest::addColumn<QPointF>("result");
  QTest::newRow("inside") << QPointF(0, 0) << QPointF(30, -20) << QSizeF(1000, 800)
                          << QPointF(30, -20);
  QTest::newRow("far right in a 1000 wide window")
      << QPointF(0, 0) << QPointF(5000, 0) << QSizeF(1000, 800) << QPointF(420, 0);
  QTest::newRow("far left adds to the settled offset")
      << QPointF(-400, 10) << QPointF(-100, 0) << QSizeF(1000, 800) << QPointF(-420, 10);
  QTest::newRow("no window") << QPointF(0, 0) << QPointF(-900, 900) << QSizeF()
                             << QPointF(-320, 220);
  QTest::newRow("window smaller than 160 snaps back")
      << QPointF(0, 0) << QPointF(40, 40) << QSizeF(150, 120) << QPointF(0, 0);
}

void RootTest::settleDragBounds() {
  QFETCH(QPointF, settled);
  QFETCH(QPointF, translation);
  QFETCH(QSizeF, window);
  QFETCH(QPointF, result);
  const auto got = kandro::ui::settleDrag(
      settled, translation, window.isValid() ? std::optional<QSizeF>(window) : std::nullopt);
  QCOMPARE(got, result);
}

void RootTest::tintOpacityRules() {
  QCOMPARE(kandro::ui::tintOpacity(false, true), 1.0);
  QCOMPARE(kandro::ui::tintOpacity(false, false), 0.4);
  QCOMPARE(kandro::ui::tintOpacity(true, true), 0.5);
  QCOMPARE(kandro::ui::tintOpacity(true, false), 0.5);
}

void RootTest::textImageIsCached() {
  const auto a = kandro::root::textImage("hi");
  QCOMPARE(kandro::root::textImage("hi").get(), a.get());
  QVERIFY(kandro::root::textImage("ho").get() != a.get());
  QVERIFY(a->width() > 0);
  const auto empty = kandro::root::textImage("");
  QCOMPARE(empty->width(), 0);
}

QTEST_MAIN(RootTest)
#include "root_test.moc"
