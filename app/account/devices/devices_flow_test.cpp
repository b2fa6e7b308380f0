// The devices screen's model with two signed-in devices of one account on
// the in-process loopback service: the list as this device sees it, the
// keep-sessions call, the refusals with their notices, "Sign Out" by
// recovery phrase (the other device's session ends), and "Sign Out and
// Erase" confirmed by the e-mailed link (its next refresh orders the wipe).
#include <array>
#include <future>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrl>

#include "app/account/devices/devices_view_model.h"
#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_session_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/confirmation_link_routing.h"
#include "app/client/connection_rules.h"
#include "app/client/identity_service.h"
#include "app/platform/stored_settings.h"

namespace kandro::account {
namespace {

using chat::testing::pumpUntil;
using chat::testing::sessionOf;

class DevicesFlowTest : public chat::testing::ChatE2eTest {
 protected:
  void SetUp() override {
    ChatE2eTest::SetUp();
    ASSERT_TRUE(otherDir_.isValid());
    // Confirmation links go to the saved server.
    auto settings = app::openUserSettings();
    settings->setValue(app::stored::kSavedAddr.name(), QString::fromStdString(service_->wsAddr()));
    settings->setValue(app::stored::kSavedSkipTls.name(), true);
  }

  void TearDown() override {
    other_.reset();
    app::testing_support::drainMainThread();
    ChatE2eTest::TearDown();
  }

  // Alice's second device: a chat view model with a session store and
  // keychain of its own, signed in with her password.
  void signInOtherDevice() {
    otherKeychain_ = std::make_shared<app::MemoryKeychainStore>();
    otherSessions_ = chat::testing::testSessionStore(otherKeychain_, otherDir_.path());
    otherRefresher_ = std::make_unique<app::SessionRefresher>(
        app::SessionRefresher::Deps{otherSessions_, &app::refreshOverIdentityService, {}});
    chat::ChatViewModelDeps d;
    d.storage = &storage_;
    d.sessions = otherSessions_;
    d.refresher = otherRefresher_.get();
    d.keychain = otherKeychain_;
    d.makeClient = [](const chat::ClientConfig& cfg) -> std::shared_ptr<chat::ChatClient> {
      return std::make_shared<chat::SdkChatClient>(cfg);
    };
    d.login = chat::loginOverIdentityService;
    d.documentsFolder = otherDir_.path() + "/Documents";
    other_ = chat::testing::makeChatWithSession(std::move(d));
    sessionOf(*other_).address().setTransport("ws");
    sessionOf(*other_).address().setAddr(QString::fromStdString(service_->wsAddr()));
    sessionOf(*other_).address().setSkipTls(true);
    sessionOf(*other_).setSelfId("alice");
    sessionOf(*other_).signIn().connect(QString::fromStdString(alicePassword_));
    ASSERT_TRUE(pumpUntil([&] {
      return other_->session().connected() && !sessionOf(*other_).isConnecting();
    })) << other_->session().connectError().toStdString();
  }

  // A model of this device's screen that records the keep-sessions calls
  // and passes them on to the SDK.
  std::unique_ptr<DevicesViewModel> makeScreen() {
    DevicesViewModel::Deps deps;
    deps.client = [this] {
      return vm_->session().client() ? vm_->session().client()->kandroClient() : nullptr;
    };
    deps.e2eeState = [] { return QStringLiteral("ready"); };
    deps.keepSessions = [this](app::KandroClient& client, const QStringList& ids) {
      kept_ << ids;
      (void)client.e2ee().keepSessions(ids);
    };
    return std::make_unique<DevicesViewModel>(std::move(deps));
  }

  static void loadAndWait(DevicesViewModel& screen) {
    QSignalSpy loaded(&screen, &DevicesViewModel::loaded);
    screen.load();
    ASSERT_TRUE(pumpUntil([&] { return !loaded.isEmpty(); }));
  }

  static void signOutAndWait(DevicesViewModel& screen, bool byEmail, const QString& codeword) {
    QSignalSpy finished(&screen, &DevicesViewModel::signOutFinished);
    QSignalSpy loaded(&screen, &DevicesViewModel::loaded);
    screen.sendSignOut(byEmail, codeword);
    EXPECT_TRUE(screen.busy());
    ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(screen.busy());
    // A completed sign-out reloads the list.
    if (!screen.hasNotice()) {
      ASSERT_TRUE(pumpUntil([&] { return !loaded.isEmpty(); }));
    }
  }

  // One identity exchange against the saved server, run off the main thread;
  // the reply text as the service sent it.
  static QByteArray exchange(app::IdentityService::Step step) {
    auto done = std::async(std::launch::async, [step] {
      QByteArray raw;
      (void)app::IdentityService::run(app::IdentityService::savedTarget(),
                                      app::IdentityService::kTimeoutMs, std::nullopt,
                                      [&raw, step](unsigned long long h) {
                                        char* text = step(h);
                                        if (text) raw = QByteArray(text);
                                        return text;
                                      });
      return raw;
    });
    EXPECT_TRUE(pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return done.get();
  }

  static QStringList idsOf(const std::vector<DeviceSession>& sessions) {
    QStringList ids;
    for (const auto& s : sessions) ids << s.id;
    return ids;
  }

  QTemporaryDir otherDir_;
  std::shared_ptr<app::MemoryKeychainStore> otherKeychain_;
  std::shared_ptr<app::SessionStore> otherSessions_;
  std::unique_ptr<app::SessionRefresher> otherRefresher_;
  std::unique_ptr<chat::ChatViewModel> other_;
  QList<QStringList> kept_;
};

TEST_F(DevicesFlowTest, AnotherDeviceIsListedRefusedAndSignedOut) {
  signIn();
  signInOtherDevice();
  const auto mine = sessions_->credentials("alice");
  const auto theirs = otherSessions_->credentials("alice");
  ASSERT_TRUE(mine && theirs);

  auto screen = makeScreen();
  EXPECT_TRUE(screen->loading());
  loadAndWait(*screen);
  EXPECT_FALSE(screen->loading());
  EXPECT_FALSE(screen->failed());
  // The registration left a session too: three in all, this one current.
  ASSERT_EQ(screen->sessions().size(), 3u);
  ASSERT_TRUE(currentSession(screen->sessions()));
  EXPECT_EQ(currentSession(screen->sessions())->id, mine->sessionID);
  EXPECT_EQ(currentSession(screen->sessions())->platform, "linux");
  const QStringList others = idsOf(otherSessions(screen->sessions()));
  EXPECT_EQ(others.size(), 2);
  EXPECT_TRUE(others.contains(theirs->sessionID));
  EXPECT_EQ(screen->othersModel()->rowCount(), 2);
  ASSERT_EQ(kept_.size(), 1);
  EXPECT_EQ(kept_[0], idsOf(screen->sessions()));

  // Refusals leave the list as it is and say why.
  struct Refusal {
    const char* name;
    std::optional<std::pair<std::string, int64_t>> scripted;
    const char* codeword;
    QString notice;
  };
  const std::array<Refusal, 3> refusals{{
      {"wrong phrase", std::nullopt, "lamp wrong words",
       "That recovery phrase doesn't match this account"},
      {"too new", std::pair<std::string, int64_t>{"session_too_new", 3601}, "",
       "This device signed in less than a day ago and cannot sign out other devices yet. Try "
       "again in 2 h."},
      {"too many", std::pair<std::string, int64_t>{"too_many_attempts", 45}, "",
       "Too many attempts — try again in 45s"},
  }};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    if (r.scripted) {
      service_->core().identity().refuseNextRemoteLogout(r.scripted->first, r.scripted->second);
    }
    screen->beginSignOut(theirs->sessionID, false);
    ASSERT_TRUE(screen->hasPending());
    signOutAndWait(*screen, false, QString::fromLatin1(r.codeword));
    EXPECT_FALSE(screen->hasPending());
    EXPECT_EQ(screen->notice(), r.notice);
    screen->clearNotice();
    EXPECT_FALSE(screen->hasNotice());
  }
  EXPECT_EQ(screen->sessions().size(), 3u);
  EXPECT_EQ(kept_.size(), 1);

  // "Sign Out" with the phrase: done, the list reloads without it, and the
  // other device learns that its session ended.
  screen->beginSignOut(theirs->sessionID, false);
  signOutAndWait(*screen, false, QString::fromStdString(aliceCodeword_));
  EXPECT_FALSE(screen->hasNotice());
  EXPECT_FALSE(idsOf(screen->sessions()).contains(theirs->sessionID));
  ASSERT_EQ(kept_.size(), 2);
  EXPECT_EQ(kept_[1], idsOf(screen->sessions()));
  EXPECT_EQ(kept_[1].size(), 2);
  // The loopback service leaves an ended session's live connection open;
  // cutting it lets the device find out when it connects again.
  const auto own = sessions_->loadAccess("alice");
  ASSERT_TRUE(own);
  for (const auto& r : service_->core().snapshot()) {
    if (r.user == "alice" && !r.closed && r.token != own->accessToken.toStdString()) {
      service_->core().dropSession(r.id);
    }
  }
  EXPECT_TRUE(pumpUntil([&] { return sessionOf(*other_).alerts().sessionEndedAlert(); }));
  // It keeps no client of the ended session, so no chat offers a composer
  // that could never send.
  EXPECT_EQ(sessionOf(*other_).client(), nullptr);

  // A third device, signed in elsewhere, is signed out and erased through
  // the e-mailed link.
  const QByteArray login = exchange(
      app::IdentityService::loginFrom("alice", QString::fromStdString(alicePassword_), "Phone"));
  const auto third = app::IdentityService::loginResult(QJsonDocument::fromJson(login).object());
  ASSERT_TRUE(third) << login.toStdString();
  loadAndWait(*screen);
  ASSERT_TRUE(idsOf(screen->sessions()).contains(third->sessionID));
  screen->beginSignOut(third->sessionID, true);
  signOutAndWait(*screen, true, "typed and dropped");
  EXPECT_EQ(screen->notice(),
            "We sent a confirmation link to your account's email. Open it on this device to "
            "finish.");
  EXPECT_TRUE(idsOf(screen->sessions()).contains(third->sessionID));
  const auto mail = service_->core().identity().mailbox("alice@example.org");
  ASSERT_FALSE(mail.empty());
  const QString link =
      "https://kandro.org/confirm?type=remote_logout&token=" +
      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(mail.back())));
  QStringList notices;
  QObject listener;
  app::AppNotifications bus;
  QObject::connect(&bus, &app::AppNotifications::accountNotice, &listener,
                   [&](const QString& text) { notices << text; });
  app::handleConfirmationLink(bus, link);
  ASSERT_TRUE(pumpUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices, QStringList{"Signed out on other devices: 1"});
  // The same link a second time has been used.
  app::handleConfirmationLink(bus, link);
  ASSERT_TRUE(pumpUntil([&] { return notices.size() == 2; }));
  EXPECT_EQ(notices[1], "This confirmation link has expired or was already used");
  loadAndWait(*screen);
  EXPECT_FALSE(idsOf(screen->sessions()).contains(third->sessionID));
  EXPECT_TRUE(idsOf(screen->sessions()).contains(mine->sessionID));
  // Its next refresh is answered with the order to erase its data.
  const QByteArray refused =
      exchange(app::IdentityService::refresh(third->sessionID, third->refreshToken));
  EXPECT_TRUE(app::identityReplyRequestsWipe(refused)) << refused.toStdString();
}

TEST_F(DevicesFlowTest, WithoutAClientTheLoadFailsAndNothingIsSent) {
  auto screen = makeScreen();
  loadAndWait(*screen);
  EXPECT_TRUE(screen->failed());
  EXPECT_FALSE(screen->loading());
  EXPECT_TRUE(kept_.isEmpty());
  screen->beginSignOutAll(true);
  QSignalSpy finished(screen.get(), &DevicesViewModel::signOutFinished);
  screen->sendSignOut(false, "phrase");
  EXPECT_FALSE(screen->hasPending());
  EXPECT_FALSE(screen->busy());
  EXPECT_FALSE(screen->hasNotice());
  EXPECT_TRUE(finished.isEmpty());
}

}  // namespace
}  // namespace kandro::account
