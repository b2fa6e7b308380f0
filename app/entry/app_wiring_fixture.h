// The program's view models wired together against the in-process loopback
// service, for the scenario tests that drive them (test only): `Launch` is
// one start of the app (one `AppModels` made from the program's factories
// plus a window with the root view over it; a second over the same folders
// is the next launch), and `AppWiringHarness` the service, accounts, peers
// and the steps a user takes that the scenarios share.
//
// Thread safety: main thread only.
#pragma once

#include <QtQuickTest/quicktest.h>
#include <QAbstractItemModel>
#include <QByteArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/account/chat_surface.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/engine_services.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/client/session_store.h"
#include "app/entry/app_entry.h"
#include "app/entry/app_services.h"
#include "app/media/view/media_image_provider.h"
#include "app/platform/stored_settings.h"
#include "app/root/app_models.h"
#include "app/root/root_surfaces.h"
#include "app/root/root_view_model.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "testing/service/test_service.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <future>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/client/e2ee_status.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/state/app_view_model.h"
#include "sdk/client/identity_client.h"
#include "sdk/mobile/identity_table.h"

namespace kandro::entry::testing {

using root::AppModels;

inline constexpr int kWaitMs = 60000;

// The root view in a window, over the models given as `models`.
inline constexpr const char* kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Root

ApplicationWindow {
    id: window
    required property QtObject models
    // A start with --hidden: the window is never shown.
    property bool startHidden: false
    readonly property alias rootView: rootView
    width: 1040
    height: 700
    visible: !startHidden
    RootView {
        id: rootView
        anchors.fill: parent
        chatVM: window.models.chat
        appVM: window.models.app
        callVM: window.models.call
        chatViewModel: window.models.chatViewModel
        appViewModel: window.models.appViewModel
        notes: window.models.notes
    }
}
)";

// The chat store of a scenario program: one for the process, as its clients
// and their encryption events outlive a launch; configureStore() opens it.
inline kandro::store::StorageService& scenarioStore() {
  static auto* const storage = new kandro::store::StorageService();  // for the process
  return *storage;
}

// One launch of the app: the shared view models and the main window (never
// shown with `hidden`, so that no window of the app is in front).
class Launch {
 public:
  explicit Launch(bool hidden = false)
      : models_(std::make_unique<AppModels>(kandro::entry::appModelFactories(services_))) {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    services_.provideTo(engine_);
    kandro::entry::provideModelsTo(engine_, *models_);
    // The pictures of media bubbles and the viewer, as the program's engine has.
    kandro::media::installMediaImageProvider(&engine_);
    QQmlComponent component(&engine_);
    component.setData(kWindowQml, QUrl(QStringLiteral("qrc:/test/LaunchWindow.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("models"), QVariant::fromValue<QObject*>(models_.get())},
         {QStringLiteral("startHidden"), hidden}});
    if (!made) {
      qWarning().noquote() << component.errorString();
    }
    window_.reset(qobject_cast<QQuickWindow*>(made));
  }

  ~Launch() {
    // The screens go before the view models they show.
    window_.reset();
    models_.reset();
  }

  bool ok() const { return window_ != nullptr; }
  AppModels& models() { return *models_; }
  // The services of this launch, as the program's start builds them.
  AppServices& services() { return services_; }
  kandro::account::ChatSurface& chat() { return *models_->chat(); }
  kandro::root::AppSurface& app() { return *models_->app(); }
  QQuickWindow& window() { return *window_; }
  kandro::root::RootViewModel& root() {
    auto* view = window_->property("rootView").value<QQuickItem*>();
    return *view->property("model").value<kandro::root::RootViewModel*>();
  }
  // An object of the window by name: items through the visual tree (the
  // delegates of repeaters have no object parent), anything else by parent.
  template <typename T = QObject>
  T* find(const char* name) {
    const QString wanted = QString::fromLatin1(name);
    if (QQuickItem* item = findItem(window_->contentItem(), wanted)) {
      if (T* found = qobject_cast<T*>(item)) {
        return found;
      }
    }
    return window_->findChild<T*>(wanted);
  }
  // Every item of the window with that name, in the order of the visual tree.
  QList<QQuickItem*> findItems(const char* name) {
    QList<QQuickItem*> found;
    collectItems(window_->contentItem(), QString::fromLatin1(name), found);
    return found;
  }

 private:
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) {
      return nullptr;
    }
    if (from->objectName() == name) {
      return from;
    }
    for (QQuickItem* child : from->childItems()) {
      if (QQuickItem* found = findItem(child, name)) {
        return found;
      }
    }
    return nullptr;
  }

  static void collectItems(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    if (!from) {
      return;
    }
    if (from->objectName() == name) {
      found << from;
    }
    for (QQuickItem* child : from->childItems()) {
      collectItems(child, name, found);
    }
  }

  AppServices services_{kandro::app::testing_support::processE2EEEvents(), scenarioStore()};
  std::unique_ptr<AppModels> models_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

// What a bare client's handlers hear, from whichever thread they run on.
template <typename T>
class Heard {
 public:
  void add(T item) {
    std::lock_guard<std::mutex> hold(lock_);
    items_.push_back(std::move(item));
  }
  std::vector<T> all() const {
    std::lock_guard<std::mutex> hold(lock_);
    return items_;
  }
  std::size_t size() const { return all().size(); }
  std::optional<T> first() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (items_.empty()) return std::nullopt;
    return items_.front();
  }

 private:
  mutable std::mutex lock_;
  std::vector<T> items_;
};

class AppWiringHarness {
 protected:
  struct Account {
    QString user;
    QString password;
    QString accessToken;
    QString codeword;
    // The registration's own session: a bare client of the account is that
    // device.
    QString sessionId;
    QString refreshToken;
  };

  // (Re)starts the loopback service with `options` and points the sign-in's
  // identity dialer at it.
  void startService(kandro::testing::ServiceOptions options);
  // Stops it and puts the SDK's own identity dialer back.
  void stopService();
  // After a failed scenario: the activity log of the run, to see what the
  // connection did.
  void dumpActivityIfFailed() const;
  Account registerUser(const std::string& user);
  // The connection settings a user would pick for the loopback service.
  void saveLoopbackConnection();
  // Remembers the current terms as accepted by `user`, so the gate stays shut.
  void rememberTermsAccepted(const QString& user);
  // Points the panel at the service (a saved port does not survive a start).
  void pointAtService(Launch& launch);
  void signIn(Launch& launch, const Account& account);
  // A bare SDK client of `account`, connected; null when it could not connect.
  // Without `encrypted` it never turns on end-to-end encryption, whatever
  // the process-wide client services say.
  std::shared_ptr<kandro::app::KandroClient> connectPeer(const Account& account,
                                                         const QString& downloads,
                                                         bool encrypted = true);
  // Alice signed in to a new launch of the app and Bob's bare client,
  // connected, each registered anew; `peer` is null when a step failed.
  struct SignedInPair {
    std::unique_ptr<Launch> launch;
    std::unique_ptr<QTemporaryDir> downloads;
    std::shared_ptr<kandro::app::KandroClient> peer;
  };
  SignedInPair signInWithPeer(Account& alice, Account& bob);
  static void click(QQuickItem* item);
  // Clicks the shown item named `name`, looked up again whenever the screen
  // drew it anew while the click waited for it (a list rebuilds its rows as
  // answers come).
  static void clickNamed(Launch& launch, const char* name);
  // Clicks `item` as `click` does, with the pointer brought to it first, as
  // a hand's would be: just after a popup closed, a press where the pointer
  // never was can be lost to the window.
  static void clickAfterPopup(QQuickItem* item);
  // A shown item of the window by a name that may hold emoji (Launch::find
  // takes names as Latin-1), popups included; null when none is shown.
  static QQuickItem* findNamed(QQuickWindow& window, const QString& name);
  // Opens the message menu of the row item `row` with a secondary click on
  // its bubble.
  static void openMenu(QQuickItem* row);
  // The item of the open chat's row `index` of `rows` once the screen shows
  // it; null when it did not show in time.
  static QQuickItem* rowItem(Launch& launch, QAbstractItemModel& rows, int index);
  // With KANDRO_SCREENSHOT set to a file name, saves the window there as a
  // picture: what the scenario shows at that point.
  static void saveScreenshotIfAsked(Launch& launch);
  // Opens the chat of the chat list's row called `rowName` as a user does;
  // the open chat's message rows in `rows` (null when it did not open).
  static void openChat(Launch& launch, const QByteArray& rowName, QAbstractItemModel** rows);
  // Closes a peer's client and waits until the close has finished.
  static void closePeer(kandro::app::KandroClient& peer);
  // Enters `password` in the panel's password field, as typing does.
  static void typePassword(Launch& launch, const QString& password);
  // The first device of an account says once, in a modal notice, that
  // encryption is on; closes it with its button as a user does.
  static void closeEncryptionNotice(Launch& launch);
  // `peer` writes `body` (wire id "m-1") to `to`, whose app was just signed
  // in with no chats; the chat is opened from its list row. The chat screen,
  // or null when a step failed.
  static QQuickItem* openChatWrittenBy(Launch& launch, kandro::app::KandroClient& peer,
                                       const Account& to, std::string body);
  // Opens the only chat of the list from its row once the app knows it; the
  // chat screen, or null when a step failed.
  static QQuickItem* openOnlyChat(Launch& launch);
  // Sends a group operation from a bare SDK client and waits for its answer
  // (a failed one when none came in time).
  static kandro::app::GroupOpPayload groupOpOf(kandro::app::KandroClient& client,
                                               const kandro::app::GroupOpPayload& request);
  // A group or channel (`type`) called `name` that a bare SDK client makes
  // with `members`; its room id, "" when the service refused it.
  static std::string createRoom(kandro::app::KandroClient& owner, const std::string& type,
                                const std::string& name, std::vector<std::string> members = {});
  // What every scenario program starts with: the app's sounds going to
  // `played`, the loopback service with its moderation account, and the
  // chat store.
  // `features` are those the service's HELLO announces (none by default).
  void startAppService(std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played,
                       std::vector<std::string> features = {});
  // Encryption on: the service announces it and every client turns it on,
  // as the program's start-up sets it.
  void startEncryptedService();
  // A service with every served feature (block lists, encryption) whose
  // moderation account "kandro-moderation" can sign in with the token
  // "tok-moderation"; the app encrypts, with its device secret, as it does
  // at start.
  void startModeratedService();
  // The "report" object of the first of `bodies` (messages the moderation
  // account received) that carries one.
  static std::optional<nlohmann::json> reportIn(const QStringList& bodies);
  // Every client made from now on turns encryption on, as the program's
  // start-up sets it; that also wires the service's refusals of messages.
  static void turnOnEncryptionForEveryClient();
  // The scenario process's chat store, as the program's start-up makes it.
  static void configureStore();
  // No sound device in the tests: the app's sounds go to `played`.
  static void recordSounds(std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played);
  // The SDK says the client's keys can be used.
  static bool keysReady(const kandro::app::KandroClient& client);
  // A bare SDK client of `account` (see connectPeer) once its keys can be
  // used; null when it could not connect or its keys were not ready in time.
  std::shared_ptr<kandro::app::KandroClient> readyPeer(const Account& account,
                                                       const QString& downloads);
  // The preview of the first chat row; the list rebuilds its rows as chats
  // change, so it is looked up each time.
  static QString previewOf(Launch& launch);
  // With KANDRO_SHOTS naming a folder, saves the window there as
  // "<name>.png".
  static void shoot(Launch& launch, const QString& name);
  // Enters `text` in a revealable secure field of the window, as typing does.
  static void typeSecret(Launch& launch, const char* name, const QString& text);

  // The activity log of the whole run, every launch's lines in it (a
  // launch's own log, the one its log viewer shows, is never installed).
  kandro::chat::testing::TestActivityLog activity_;
  std::unique_ptr<kandro::testing::TestService> service_;
  QString wsAddr_;
};

// The scenario programs' main: a fresh home folder for the process (the
// chat store and the keychain are per process), no session bus but a
// private one (with `keepSessionBus`, the one the process was given, which
// dbus-run-session made for it), a widgets application as the program is
// (its file dialogs need one); `run` then runs the scenarios and gives the
// exit code.
int runScenarios(int argc, char** argv, const std::function<int(int, char**)>& run,
                 bool keepSessionBus = false);

inline void AppWiringHarness::startService(kandro::testing::ServiceOptions options) {
  service_.reset();
  service_ = std::make_unique<kandro::testing::TestService>(options);
  wsAddr_ = QString::fromStdString(service_->wsAddr());

  // Sign-in dials the identity service in every mode at the mode's own
  // port; the loopback service has each on an ephemeral port instead.
  kandro::client::IdentityDialer dialer = kandro::client::defaultIdentityDialer();
  auto* service = service_.get();
  const std::string ws = service_->wsAddr();
  dialer.addrFor = [service, ws](std::string_view addr, std::string_view mode) {
    if (addr != ws) return std::string(addr);
    const std::string own = service->addrFor(std::string(mode));
    return own.empty() ? ws : own;
  };
  kandro::mobile::setIdentityDialerForTest(dialer);
}

inline void AppWiringHarness::dumpActivityIfFailed() const {
  if (!QTest::currentTestFailed()) return;
  for (const QString& line : activity_.lines()) {
    std::fprintf(stderr, "activity: %s\n", line.toUtf8().constData());
  }
}

inline void AppWiringHarness::stopService() {
  kandro::mobile::setIdentityDialerForTest(std::nullopt);
  service_.reset();
}

inline AppWiringHarness::Account AppWiringHarness::registerUser(const std::string& user) {
  using namespace std::chrono_literals;
  auto dialed = kandro::client::dialIdentityWith(
      {kandro::client::WithIdentityAddr(service_->wsAddr()), kandro::client::WithIdentityMode("ws"),
       kandro::client::WithIdentityInsecure(), kandro::client::WithIdentityTimeout(20s)},
      kandro::mobile::identityDialerInUse());
  if (!dialed.ok()) {
    qWarning() << "identity dial:" << dialed.error().message().c_str();
    return {};
  }
  auto& id = **dialed;
  const std::string email = user + "@example.org";
  auto check = id.RegisterCheckUsername(user);
  if (!check.ok() || !check->Available) return {};
  auto sent = id.RegisterSubmitEmail(user, email);
  if (!sent.err.ok()) return {};
  auto mail = service_->core().identity().mailbox(email);
  if (mail.empty()) return {};
  auto done = id.RegisterConfirm(mail.back());
  (void)id.Close();
  if (!done.err.ok()) return {};
  return {QString::fromStdString(user),
          QString::fromStdString(done.record.Password),
          QString::fromStdString(done.record.AccessToken),
          QString::fromStdString(done.record.Codeword),
          QString::fromStdString(done.record.SessionID),
          QString::fromStdString(done.record.RefreshToken)};
}

inline void AppWiringHarness::saveLoopbackConnection() {
  auto settings = kandro::app::openUserSettings();
  settings->setValue(kandro::app::stored::kSavedTransport.name(), "ws");
  settings->setValue(kandro::app::stored::kSavedSkipTls.name(), true);
}

inline void AppWiringHarness::rememberTermsAccepted(const QString& user) {
  kandro::app::openUserSettings()->setValue(kandro::app::stored::kTermsAccepted.keyFor(user),
                                            kandro::state::TermsCheck::kTermsVersion);
}

inline void AppWiringHarness::pointAtService(Launch& launch) {
  launch.chat().address()->setAddr(wsAddr_);
}

inline void AppWiringHarness::signIn(Launch& launch, const Account& account) {
  pointAtService(launch);
  launch.chat().setSelfId(account.user);
  launch.chat().connectWithPassword(account.password);
  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  // Until the service reports the history caught up, a store without chats
  // is in its first synchronisation, where incoming messages raise no unread
  // count: wait for it, so what the scenario sends next counts as new.
  auto* appVM = launch.models().appViewModel();
  QVERIFY(appVM);
  QTRY_VERIFY_WITH_TIMEOUT(!appVM->catchUp().firstSync(), kWaitMs);
}

inline AppWiringHarness::SignedInPair AppWiringHarness::signInWithPeer(Account& alice,
                                                                       Account& bob) {
  SignedInPair pair;
  alice = registerUser("alice");
  bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  pair.launch = std::make_unique<Launch>();
  if (!pair.launch->ok()) return pair;
  signIn(*pair.launch, alice);
  if (!pair.launch->chat().connected()) return pair;
  pair.downloads = std::make_unique<QTemporaryDir>();
  pair.peer = connectPeer(bob, pair.downloads->path());
  return pair;
}

inline std::shared_ptr<kandro::app::KandroClient> AppWiringHarness::connectPeer(
    const Account& account, const QString& downloads, bool encrypted) {
  kandro::app::KandroClient::Config cfg;
  cfg.addr = wsAddr_;
  cfg.token = account.accessToken;
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = downloads;
  cfg.userId = account.user;
  auto keychain = std::make_shared<kandro::app::MemoryKeychainStore>();
  // Its keys name the registration's session, as the device list does.
  kandro::app::SessionStore(keychain).save(account.sessionId, account.refreshToken, account.user);
  kandro::app::KandroClient::Services services{keychain, {}, {}};
  if (!encrypted) services.enableE2EE = [](kandro::app::KandroClient&) {};
  auto client = std::make_shared<kandro::app::KandroClient>(cfg, std::move(services));
  // Connecting waits for the service, so it runs off the main thread.
  auto connected = std::async(std::launch::async, [&client] { return client->connect(); });
  if (!QTest::qWaitFor(
          [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
          kWaitMs)) {
    return nullptr;
  }
  if (!connected.get().ok()) return nullptr;
  return client;
}

inline void AppWiringHarness::click(QQuickItem* item) {
  QVERIFY(item);
  // The waits below run the event loop: an item that goes meanwhile fails
  // the step rather than being used after it went.
  QPointer<QQuickItem> guard(item);
  QTRY_VERIFY(!guard || (guard->isVisible() && guard->isEnabled()));
  QVERIFY2(guard, "the item went away before it was clicked");
  // A layout places what it holds when the window next polishes: until then
  // a freshly shown button may not yet stand where it will be clicked.
  QVERIFY(QQuickTest::qWaitForPolish(guard->window()));
  QVERIFY2(guard, "the item went away before it was clicked");
  const QPointF centre = guard->mapToScene(QPointF(guard->width() / 2, guard->height() / 2));
  QTest::mouseClick(guard->window(), Qt::LeftButton, {}, centre.toPoint());
}

inline void AppWiringHarness::clickNamed(Launch& launch, const char* name) {
  QPointer<QQuickItem> item;
  const auto ready = [&] {
    item = launch.find<QQuickItem>(name);
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    QQuickWindow* window = item->window();
    return QQuickTest::qWaitForPolish(window) && item;
  };
  QTRY_VERIFY_WITH_TIMEOUT(ready(), kWaitMs);
  // Nothing ran since the check: the item stands where it was measured.
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

inline void AppWiringHarness::clickAfterPopup(QQuickItem* item) {
  QVERIFY(item);
  QTRY_VERIFY(item->isVisible() && item->isEnabled());
  // The window's popup layer stays over everything until its last popup has
  // gone; a press meant for the item would land on it.
  QQuickItem* root = item->window()->contentItem();
  const auto overlayShown = [root] {
    for (QQuickItem* child : root->childItems()) {
      if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") == 0 && child->isVisible())
        return true;
    }
    return false;
  };
  QTRY_VERIFY(!overlayShown());
  QVERIFY(QQuickTest::qWaitForPolish(item->window()));
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseMove(item->window(), centre.toPoint());
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

inline QQuickItem* AppWiringHarness::findNamed(QQuickWindow& window, const QString& name) {
  std::vector<QQuickItem*> open{window.contentItem()};
  while (open.front()->parentItem()) open.front() = open.front()->parentItem();
  while (!open.empty()) {
    QQuickItem* item = open.back();
    open.pop_back();
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) open.push_back(child);
  }
  return nullptr;
}

inline void AppWiringHarness::openMenu(QQuickItem* row) {
  QVERIFY(row);
  QQuickItem* bubble = nullptr;
  for (QQuickItem* item : row->findChildren<QQuickItem*>()) {
    if (item->objectName() == QLatin1String("message.bubble")) bubble = item;
  }
  QVERIFY(bubble);
  QVERIFY(QQuickTest::qWaitForPolish(bubble->window()));
  const QPointF at = bubble->mapToScene(QPointF(6, 6));
  QTest::mouseClick(bubble->window(), Qt::RightButton, {}, at.toPoint());
}

inline QQuickItem* AppWiringHarness::rowItem(Launch& launch, QAbstractItemModel& rows, int index) {
  const QString rowId = rows.index(index, 0).data(rows.roleNames().key("rowId")).toString();
  const QByteArray messageName = ("chatDetail.message." + rowId.toUpper()).toUtf8();
  QQuickItem* row = nullptr;
  (void)QTest::qWaitFor(
      [&] { return (row = launch.find<QQuickItem>(messageName.constData())) != nullptr; }, kWaitMs);
  return row;
}

inline QQuickItem* AppWiringHarness::openChatWrittenBy(Launch& launch,
                                                       kandro::app::KandroClient& peer,
                                                       const Account& to, std::string body) {
  std::string user = to.user.toStdString(), id = "m-1";
  if (!peer.messages().sendTextMessage(user, body, id)) return nullptr;
  return openOnlyChat(launch);
}

inline std::string AppWiringHarness::createRoom(kandro::app::KandroClient& owner,
                                                const std::string& type, const std::string& name,
                                                std::vector<std::string> members) {
  kandro::app::GroupOpPayload create("create", std::nullopt);
  create.type = type;
  create.name = name;
  if (!members.empty()) create.members = std::move(members);
  const kandro::app::GroupOpPayload created = groupOpOf(owner, create);
  if (!created.succeeded() || !created.roomId) {
    qWarning() << "create" << type.c_str() << name.c_str()
               << "failed:" << created.error.value_or("no reply").c_str();
    return {};
  }
  return *created.roomId;
}

inline kandro::app::GroupOpPayload AppWiringHarness::groupOpOf(
    kandro::app::KandroClient& client, const kandro::app::GroupOpPayload& request) {
  struct Results {
    std::mutex lock;
    std::vector<kandro::app::GroupOpPayload> got;
  };
  auto results = std::make_shared<Results>();
  client.handlers().setOnGroup([results](const kandro::app::GroupNotice& n) {
    if (n.type != "result" || !n.result) return;
    std::lock_guard<std::mutex> hold(results->lock);
    results->got.push_back(*n.result);
  });
  const std::optional<std::string> id = client.groups().groupOp(request);
  std::optional<kandro::app::GroupOpPayload> reply;
  if (id) {
    (void)QTest::qWaitFor(
        [&] {
          std::lock_guard<std::mutex> hold(results->lock);
          for (const auto& r : results->got) {
            if (r.reqId == id) reply = r;
          }
          return reply.has_value();
        },
        kWaitMs);
  }
  client.handlers().setOnGroup({});
  return reply.value_or(kandro::app::GroupOpPayload());
}

inline QQuickItem* AppWiringHarness::openOnlyChat(Launch& launch) {
  if (!QTest::qWaitFor([&] { return launch.app().chats().size() == 1; }, kWaitMs)) return nullptr;
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  if (!QTest::qWaitFor([&] { return launch.find<QQuickItem>(rowName.constData()) != nullptr; },
                       kWaitMs)) {
    return nullptr;
  }
  closeEncryptionNotice(launch);
  click(launch.find<QQuickItem>(rowName.constData()));
  if (!QTest::qWaitFor([&] { return launch.find<QQuickItem>("chatDetail") != nullptr; }, kWaitMs)) {
    return nullptr;
  }
  return launch.find<QQuickItem>("chatDetail");
}

inline void AppWiringHarness::closeEncryptionNotice(Launch& launch) {
  if (!launch.services().e2eeStatus().showUpdateOtherDevices()) return;
  // A click while the dialog is still opening can land beside its moving
  // button: wait until it has opened.
  QObject* notice = launch.find("e2ee.notice");
  QVERIFY(notice);
  QTRY_VERIFY_WITH_TIMEOUT(notice->property("opened").toBool(), kWaitMs);
  // On a loaded machine (the sanitizer runs) the dialog can still be placed
  // while the first click goes out, which then lands beside the button: a
  // missed click is made again, as a person would.
  const auto shown = [&launch] { return launch.services().e2eeStatus().showUpdateOtherDevices(); };
  for (int attempt = 0; attempt < 5 && shown(); ++attempt) {
    click(launch.find<QQuickItem>("e2ee.noticeOk"));
    (void)QTest::qWaitFor([&] { return !shown(); }, kWaitMs / 5);
  }
  QVERIFY(!shown());
}

inline void AppWiringHarness::startAppService(
    std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played,
    std::vector<std::string> features) {
  recordSounds(std::move(played));
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  options.features = std::move(features);
  startService(options);
  configureStore();
}

inline void AppWiringHarness::startEncryptedService() {
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  options.features = {"e2ee"};
  startService(options);
  turnOnEncryptionForEveryClient();
}

inline void AppWiringHarness::startModeratedService() {
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  options.features = kandro::testing::servedFeatures();
  options.tokens["tok-moderation"] = "kandro-moderation";
  startService(options);
  kandro::app::KandroClient::Services services;
  services.deviceSecret = &kandro::app::IdentityService::deviceSecret;
  services.enableE2EE =
      [keys = std::make_shared<kandro::app::E2EEKeyStore>()](kandro::app::KandroClient& client) {
        client.enableE2EE(*keys, kandro::app::testing_support::processE2EEEvents());
      };
  kandro::app::KandroClient::installDefaultServices(std::move(services));
}

inline std::optional<nlohmann::json> AppWiringHarness::reportIn(const QStringList& bodies) {
  for (const QString& body : bodies) {
    auto j = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (j.is_object() && j.contains("report")) return j["report"];
  }
  return std::nullopt;
}

inline void AppWiringHarness::turnOnEncryptionForEveryClient() {
  kandro::app::KandroClient::Services services;
  services.enableE2EE =
      [keys = std::make_shared<kandro::app::E2EEKeyStore>()](kandro::app::KandroClient& client) {
        client.enableE2EE(*keys, kandro::app::testing_support::processE2EEEvents());
      };
  kandro::app::KandroClient::installDefaultServices(std::move(services));
}

inline void AppWiringHarness::configureStore() {
  auto container = kandro::store::sharedModelContainer({});
  QVERIFY2(container.ok(), container.ok() ? "" : container.error().message().c_str());
  scenarioStore().configure(container.value()->mainContext());
}

inline void AppWiringHarness::recordSounds(
    std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played) {
  kandro::sounds::NotificationSounds::setOutput(
      std::make_unique<kandro::sounds::testing::FakeSoundOutput>(std::move(played)));
}

inline bool AppWiringHarness::keysReady(const kandro::app::KandroClient& client) {
  return kandro::app::testing_support::e2eeStateOf(client) == "ready";
}

inline std::shared_ptr<kandro::app::KandroClient> AppWiringHarness::readyPeer(
    const Account& account, const QString& downloads) {
  auto client = connectPeer(account, downloads);
  if (!client || !QTest::qWaitFor([&client] { return keysReady(*client); }, kWaitMs)) return {};
  return client;
}

inline QString AppWiringHarness::previewOf(Launch& launch) {
  auto* preview = launch.find<QQuickItem>("chat.row.preview");
  return preview ? preview->property("text").toString() : QString();
}

inline void AppWiringHarness::shoot(Launch& launch, const QString& name) {
  const QString folder = qEnvironmentVariable("KANDRO_SHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(200);  // the popups finish their opening transitions
  QVERIFY(launch.window().grabWindow().save(folder + "/" + name + ".png"));
}

inline void AppWiringHarness::typeSecret(Launch& launch, const char* name, const QString& text) {
  auto* field = launch.find<QQuickItem>(name);
  QVERIFY(field);
  QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
}

inline void AppWiringHarness::typePassword(Launch& launch, const QString& password) {
  auto* field = launch.find<QQuickItem>("connect.password");
  QVERIFY(field);
  QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, password)));
}

inline void AppWiringHarness::saveScreenshotIfAsked(Launch& launch) {
  if (const QByteArray shot = qgetenv("KANDRO_SCREENSHOT"); !shot.isEmpty()) {
    QVERIFY(launch.window().grabWindow().save(QString::fromLocal8Bit(shot)));
  }
}

inline void AppWiringHarness::openChat(Launch& launch, const QByteArray& rowName,
                                       QAbstractItemModel** rows) {
  *rows = nullptr;
  // Scenarios often come here right after a sheet closed, whose popup layer
  // would take a press meant for the row.
  clickAfterPopup(launch.find<QQuickItem>(rowName.constData()));
  // The chat screen is made when the row is chosen: on a loaded machine (the
  // sanitizer runs) that alone can take several seconds.
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
  *rows = launch.find<QQuickItem>("chatDetail")->property("listModel").value<QAbstractItemModel*>();
}

inline void AppWiringHarness::closePeer(kandro::app::KandroClient& peer) {
  bool closed = false;
  peer.close([&closed] { closed = true; });
  QTRY_VERIFY_WITH_TIMEOUT(closed, kWaitMs);
}

inline int runScenarios(int argc, char** argv, const std::function<int(int, char**)>& run,
                        bool keepSessionBus) {
  QTemporaryDir home;
  if (!home.isValid()) {
    return 2;
  }
  qputenv("HOME", home.path().toUtf8());
  kandro::entry::useDataFolder(home.path());
  // Only a private keyring started for the test may answer, never the user's.
  if (!keepSessionBus) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kandro"));
  return run(argc, argv);
}

}  // namespace kandro::entry::testing
