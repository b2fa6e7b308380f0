#include <array>
#include <semaphore>
#include <thread>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimer>

#include "app/chat/chat_test_support.h"
#include "app/client/identity_error.h"

namespace kandro::account {
namespace {

using chat::testing::ChatVmTest;
using chat::testing::connectAs;
using chat::testing::drainEvents;
using chat::testing::FakeChatClient;
using chat::testing::refreshReply;
using chat::testing::sessionOf;
using chat::testing::waitUntil;

class ConnectionTest : public ChatVmTest {
 protected:
  bool settled() {
    return waitUntil([&] { return !sessionOf(*vm_).isConnecting(); });
  }
};

TEST_F(ConnectionTest, PasswordSignInStoresTheSessionAndRunsTheConnectedSteps) {
  sessionOf(*vm_).setSelfId("Ab.Cd-1");
  sessionOf(*vm_).signIn().connect(" ");
  EXPECT_EQ(vm_->session().selfId(), "abcd1");
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  ASSERT_TRUE(settled());
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].userId, "abcd1");
  EXPECT_EQ(logins[0].password, " ");
  EXPECT_EQ(logins[0].timeoutMs, 20000);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(lastClient().config.token, "access-1");
  EXPECT_EQ(lastClient().config.userId, "abcd1");
  EXPECT_EQ(lastClient().config.downloadDir, dir_.path() + "/Documents/kandro-downloads");
  EXPECT_EQ(sessions_->credentials("abcd1")->sessionID, "sess-1");
  EXPECT_EQ(sessions_->loadAccess("abcd1")->accessToken, "access-1");
  EXPECT_FALSE(sessionOf(*vm_).signIn().usingStoredSession());
  EXPECT_TRUE(logHas("✓ connected via quic"));
  EXPECT_TRUE(sessionOf(*vm_).hasEverConnected());
  auto s = app::openUserSettings();
  EXPECT_EQ(s->value("ech.config.abcd1").toString(), "ZWNo");
  EXPECT_EQ(s->value("kandro_saved_selfId").toString(), "abcd1");
}

TEST_F(ConnectionTest, SignInRefusalsShowTheirNotice) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    std::optional<Error> loginError;
    const char* notice;
    const char* logLine;
  };
  const std::array<Case, 5> cases{{
      {"punctuation only", ".-!", "pw", std::nullopt, "Enter your username before connecting",
       "✗ connect blocked: empty user id"},
      {"empty password", "amy", "", std::nullopt, "Enter your password before connecting",
       "✗ connect blocked: empty password"},
      {"too many with wait", "amy", "pw", app::IdentityError::server("too_many_attempts", 30),
       "Too many attempts — try again in 30s", "✗ sign-in failed: "},
      {"too many", "amy", "pw", app::IdentityError::server("too_many_attempts"),
       "Too many attempts — try again later", "✗ sign-in failed: too_many_attempts"},
      {"other code", "amy", "pw", app::IdentityError::server("bad_credentials"),
       "Sign-in failed: bad_credentials", "✗ sign-in failed: bad_credentials"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activityLog_.panel().clear();
    auto vm = makeViewModel();
    if (c.loginError) loginAnswer = *c.loginError;
    sessionOf(*vm).setSelfId(c.user);
    sessionOf(*vm).signIn().connect(c.password);
    ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
    EXPECT_EQ(vm->session().connectError(), c.notice);
    bool logged = false;
    for (const auto& l : activityLog_.panel().lines()) logged |= l.contains(c.logLine);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(clients.empty());
  }
}

TEST_F(ConnectionTest, StoredSessionResumesOnTheNextStart) {
  sessionOf(*vm_).setSelfId("amy");
  sessionOf(*vm_).signIn().connect("pw");
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  ASSERT_TRUE(settled());

  vm_.reset();
  drainEvents();
  refreshAnswer = refreshReply("access-2");
  vm_ = makeViewModel();
  EXPECT_TRUE(sessionOf(*vm_).signIn().hasStoredSession());
  ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  EXPECT_TRUE(sessionOf(*vm_).signIn().usingStoredSession());
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(vm_->session().selfId(), "amy");
  EXPECT_EQ(lastClient().config.token, "access-2");
  EXPECT_TRUE(logHas("session: connecting with a new token"));
  // Connected: a second resume starts nothing.
  EXPECT_FALSE(sessionOf(*vm_).signIn().resumeStoredSession(true));
}

// The sign-in's exchange runs on the session's pool; its answer, queued for
// the main thread, is dropped when the session went meanwhile (the session
// waits for the exchange as it goes).
TEST_F(ConnectionTest, ASignInAnsweredAfterTheSessionWentIsDropped) {
  sessionOf(*vm_).setSelfId("amy");
  sessionOf(*vm_).signIn().connect("pw");
  vm_.reset();
  drainEvents();
  EXPECT_EQ(logins.size(), 1u);
  EXPECT_TRUE(clients.empty()) << "no client is made for a session that is gone";
}

TEST_F(ConnectionTest, ResumeWithoutARecordForTheUserStartsNothing) {
  sessions_->save("s", "r", "other");
  sessionOf(*vm_).setSelfId("amy");
  EXPECT_FALSE(sessionOf(*vm_).signIn().hasStoredSession());
  EXPECT_FALSE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  EXPECT_FALSE(sessionOf(*vm_).isConnecting());
}

TEST_F(ConnectionTest, RefusedStoredTokenIsRetriedOnceThenReported) {
  sessions_->save("s", "r", "amy");
  refreshAnswer = refreshReply("access-2");
  prepareClient = [](FakeChatClient& c) {
    c.connectError = "Connect failed (code -1): SERVER REJECTED THE ACCESS TOKEN";
  };
  sessionOf(*vm_).setSelfId("amy");
  ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  ASSERT_TRUE(waitUntil([&] { return clients.size() == 2 && !sessionOf(*vm_).isConnecting(); }));
  drainEvents();
  EXPECT_EQ(clients.size(), 2u);
  EXPECT_EQ(refreshRequests.size(), 2u);
  EXPECT_TRUE(clients[0]->closed);
  EXPECT_EQ(vm_->session().connectError(),
            "Connect failed (code -1): SERVER REJECTED THE ACCESS TOKEN");
  EXPECT_FALSE(vm_->session().connected());
  EXPECT_EQ(vm_->session().client(), nullptr);
}

TEST_F(ConnectionTest, RejectionAfterPasswordSignInOrEchFailureIsNotRetried) {
  struct Case {
    const char* name;
    const char* error;
    bool echAlert;
  };
  const std::array<Case, 2> cases{{{"password sign-in", "server rejected the handshake", false},
                                   {"ech", "ech_certificate: bad", true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clients.clear();
    auto vm = makeViewModel();
    prepareClient = [&](FakeChatClient& fc) { fc.connectError = c.error; };
    sessionOf(*vm).setSelfId("amy");
    sessionOf(*vm).signIn().connect("pw");
    ASSERT_TRUE(waitUntil([&] { return !clients.empty() && !sessionOf(*vm).isConnecting(); }));
    drainEvents();
    EXPECT_EQ(clients.size(), 1u);
    EXPECT_EQ(sessionOf(*vm).alerts().echCertificateAlert(), c.echAlert);
    EXPECT_TRUE(logHas(QString("✗ connect error: ") + c.error));
  }
}

// A connection refused, or a host not found, on an address that never
// carried a connection is a wrong address, and said so; on one that did, the
// server is away. Either way the transport's own words are the details.
TEST_F(ConnectionTest, FailedConnectSaysWhetherTheAddressIsWrong) {
  const QString refused =
      "Connect failed (code -1): transport connect failed: dial failed: dial tcp 127.0.0.1:1: "
      "Connection refused";
  const QString nothingThere =
      "Could not reach the server: Nothing answers at that address — check the server address "
      "and port";
  const QString away = "Couldn't reach the server — check your connection and try again";
  struct Case {
    const char* name;
    QString error;
    bool connectedBefore;
    QString shown;
  };
  const std::array<Case, 4> cases{{
      {"refused on a new address", refused, false, nothingThere},
      {"refused where it worked", refused, true, away},
      {"a time-out on a new address", "Connect failed (code 2): dial: timeout", false, away},
      {"unknown host on a new address",
       "Connect failed (code -1): dial failed: lookup nowhere.invalid: Host not found", false,
       "Could not reach the server: No server has that name — check the server address"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clients.clear();
    auto vm = makeViewModel();
    auto& session = sessionOf(*vm);
    session.address().setAddr("chat.example:8443");
    if (c.connectedBefore) {
      session.connectWithToken("t", "amy", false);
      ASSERT_TRUE(waitUntil([&] { return session.connected(); }));
      session.disconnect(true);
      ASSERT_TRUE(waitUntil([&] { return !session.connected() && !session.isDisconnecting(); }));
    }
    prepareClient = [&](FakeChatClient& fc) { fc.connectError = c.error.toStdString(); };
    session.connectWithToken("t", "amy", false);
    ASSERT_TRUE(
        waitUntil([&] { return !session.isConnecting() && !session.connectError().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(session.connectError(), c.shown);
    EXPECT_EQ(session.connectErrorDetails(), c.error);
    EXPECT_TRUE(logHas("✗ connect error: " + c.error));
    prepareClient = nullptr;
  }
}

TEST_F(ConnectionTest, ConnectAnsweringFalseTearsTheSessionDown) {
  prepareClient = [](FakeChatClient& c) { c.connectAnswer = false; };
  sessionOf(*vm_).setSelfId("amy");
  sessionOf(*vm_).signIn().connect("pw");
  ASSERT_TRUE(waitUntil([&] { return !clients.empty() && !sessionOf(*vm_).isConnecting(); }));
  EXPECT_EQ(vm_->session().connectError(), "Connect returned false");
  EXPECT_TRUE(logHas("✗ connect failed"));
  EXPECT_TRUE(lastClient().closed);
  EXPECT_EQ(vm_->session().client(), nullptr);
}

TEST_F(ConnectionTest, UnopenableStoreOnlyLogs) {
  historyUnavailable = "disk full";
  sessionOf(*vm_).connectWithToken("t", "amy", true);
  EXPECT_TRUE(logHas("✗ not connecting: the chat history could not be opened"));
  EXPECT_TRUE(clients.empty());
}

TEST_F(ConnectionTest, FreshInstallClearsCursorsOnce) {
  app::KeychainStrings strings(keychain_);
  auto seed = [&] {
    strings.write("{\"a\":1}", app::KeychainStrings::kSeqsService, "amy");
    strings.writeCmdSeq(5, "amy");
    strings.write("{\"f\":1}", app::KeychainStrings::kResyncCursorsService, "amy");
  };
  seed();
  sessionOf(*vm_).connectWithToken("t", "amy", true);
  EXPECT_FALSE(strings.read(app::KeychainStrings::kSeqsService, "amy"));
  EXPECT_FALSE(strings.readCmdSeq("amy"));
  EXPECT_FALSE(strings.read(app::KeychainStrings::kResyncCursorsService, "amy"));
  EXPECT_TRUE(logHas("fresh install: cleared saved watermarks so the full history is fetched"));
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  seed();
  sessionOf(*vm_).disconnect(true);
  sessionOf(*vm_).connectWithToken("t", "amy", true);
  EXPECT_TRUE(strings.read(app::KeychainStrings::kSeqsService, "amy"));
}

TEST_F(ConnectionTest, UnreachableServerKeepsTheSession) {
  sessions_->save("s", "r", "amy");
  refreshAnswer = app::IdentityError::dialFailed("no route");
  sessionOf(*vm_).setSelfId("amy");
  ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm_).isConnecting(); }));
  EXPECT_TRUE(sessions_->credentials("amy"));
  EXPECT_EQ(vm_->session().connectError(),
            "Couldn't reach the server — check your connection and try again");
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0].wait, std::chrono::seconds(1));
}

TEST_F(ConnectionTest, UnreachableServerIsTriedAgainWithTheBackoffUntilConnected) {
  sessions_->save("s", "r", "amy");
  refreshAnswer = app::IdentityError::dialFailed("no route");
  sessionOf(*vm_).setSelfId("amy");
  ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  ASSERT_TRUE(settled());
  // Identity exchanges and connects that fail alike wait 1 s doubling to 30 s.
  const std::array<int, 8> waits{1, 2, 4, 8, 16, 30, 30, 30};
  for (size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(retries.size(), i + 1);
    EXPECT_EQ(retries[i].wait, std::chrono::seconds(waits[i]));
    if (i == 4) {
      refreshAnswer = refreshReply("access-2");
      prepareClient = [](FakeChatClient& c) {
        c.connectError = "Connect failed (code 2): dial: timeout (UDP/QUIC likely blocked)";
      };
    }
    retries[i].fire();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(vm_->session().connected());
  }
  // The transport's account is in the log only.
  EXPECT_EQ(vm_->session().connectError(),
            "Couldn't reach the server — check your connection and try again");
  EXPECT_TRUE(
      logHas("✗ connect error: Connect failed (code 2): dial: timeout (UDP/QUIC likely "
             "blocked)"));

  prepareClient = nullptr;
  retries.back().fire();
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(vm_->session().connectError().isNull());
  const size_t made = clients.size();
  // A retry already due does nothing once connected.
  retries.front().fire();
  drainEvents();
  EXPECT_EQ(clients.size(), made);

  // After the success the waits start again at 1 s.
  retries.clear();
  prepareClient = [](FakeChatClient& c) { c.connectError = "Connect failed (code 2): refused"; };
  lastClient().currentHandlers().onDisconnect("io timeout");
  ASSERT_TRUE(waitUntil([&] { return retries.size() == 1; }));
  EXPECT_EQ(retries[0].wait, std::chrono::seconds(1));
}

TEST_F(ConnectionTest, DroppedSessionsFollowTheAutoConnectSetting) {
  struct Case {
    const char* name;
    std::optional<bool> autoConnect;
    const char* reason;
    QString shown;
    bool resumes;
    bool echAlert;
  };
  // A drop that is resumed starts a new attempt, which clears the error; one
  // that is not shows a notice, the transport's text only in the log.
  const QString unreachable = "Couldn't reach the server — check your connection and try again";
  const std::array<Case, 3> cases{
      {{"auto-connect absent", std::nullopt, "io timeout", QString(), true, false},
       {"auto-connect off", false, "io timeout", unreachable, false, false},
       {"ech", std::nullopt, "ech_certificate mismatch", "ech_certificate mismatch", false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clients.clear();
    refreshAnswer = refreshReply("access-9");
    auto vm = makeViewModel();
    connectAs(*vm, "amy");
    auto s = app::openUserSettings();
    if (c.autoConnect)
      s->setValue("kandro_auto_connect", *c.autoConnect);
    else
      s->remove("kandro_auto_connect");
    s->sync();
    int dropped = 0;
    QObject::connect(&notices_, &app::AppNotifications::kandroClientDisconnected, vm.get(),
                     [&] { ++dropped; });
    lastClient().currentHandlers().onDisconnect(c.reason);
    ASSERT_TRUE(waitUntil([&] { return dropped == 1; }));
    EXPECT_EQ(vm->session().connectError(), c.shown);
    EXPECT_TRUE(logHas(QString("✗ ") + c.reason));
    EXPECT_EQ(sessionOf(*vm).alerts().echCertificateAlert(), c.echAlert);
    if (c.resumes) {
      ASSERT_TRUE(waitUntil([&] { return clients.size() == 2 && vm->session().connected(); }));
    } else {
      drainEvents();
      EXPECT_EQ(clients.size(), 1u);
      EXPECT_FALSE(vm->session().connected());
    }
  }
}

// The SDK may take a connect before its on-connected steps come: until they
// have run, the attempt is under way, and whatever asks for a resume
// meanwhile (the window activated, a click) makes no second client.
TEST_F(ConnectionTest, OnConnectedStepsLaterThanTheConnectsAnswerKeepTheOneClient) {
  enum class Then { connected, dropped, signedOut };
  struct Case {
    const char* name;
    Then then;
    size_t clients;
  };
  const std::array<Case, 3> cases{{{"on-connected steps", Then::connected, 1},
                                   {"dropped first", Then::dropped, 2},
                                   {"signed out first", Then::signedOut, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clients.clear();
    refreshAnswer = refreshReply("access-9");
    prepareClient = [](FakeChatClient& client) { client.fireOnConnect = false; };
    auto vm = makeViewModel();
    chat::testing::startIssuedSession(*vm, "amy");
    ASSERT_EQ(clients.size(), 1u);
    auto first = clients[0];
    ASSERT_TRUE(waitUntil([&] { return first->connectsReturned == 1; }));
    // The connect's answer and what it queues reach the main thread.
    for (int i = 0; i < 10; ++i) drainEvents();
    EXPECT_TRUE(sessionOf(*vm).isConnecting());
    EXPECT_FALSE(sessionOf(*vm).signIn().resumeStoredSession(true));
    prepareClient = nullptr;
    switch (c.then) {
      case Then::connected:
        first->currentHandlers().onConnect();
        ASSERT_TRUE(
            waitUntil([&] { return vm->session().connected() && !sessionOf(*vm).isConnecting(); }));
        EXPECT_FALSE(sessionOf(*vm).signIn().resumeStoredSession(true));
        break;
      case Then::dropped:
        // The drop ends the attempt, and the session is resumed anew.
        first->currentHandlers().onDisconnect("io timeout");
        ASSERT_TRUE(waitUntil([&] { return clients.size() == 2 && vm->session().connected(); }));
        ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
        break;
      case Then::signedOut:
        // Ended once the connect's answer, whenever it reaches the main
        // thread, finds the attempt signed out.
        sessionOf(*vm).disconnect(true);
        ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
        break;
    }
    drainEvents();
    EXPECT_EQ(clients.size(), c.clients);
    if (c.then == Then::connected) EXPECT_FALSE(first->closed);
  }
}

TEST_F(ConnectionTest, DropBeforeTheConnectsAnswerResumesTheSession) {
  // The server drops the session while the connect's answer is still on its
  // way to the main thread, before or after the on-connected steps came.
  for (const bool stepsFirst : {false, true}) {
    SCOPED_TRACE(stepsFirst ? "on-connected steps first" : "no on-connected steps");
    clients.clear();
    refreshAnswer = refreshReply("access-9");
    prepareClient = [&, stepsFirst](FakeChatClient& client) {
      if (!clients.empty()) return;
      client.fireOnConnect = stepsFirst;
      client.beforeAnswer = [](FakeChatClient& c) {
        c.currentHandlers().onDisconnect("io timeout");
      };
    };
    auto vm = makeViewModel();
    chat::testing::startIssuedSession(*vm, "amy");
    ASSERT_TRUE(waitUntil([&] { return clients.size() == 2 && vm->session().connected(); }));
    ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
    drainEvents();
    EXPECT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[0]->closed);
    EXPECT_FALSE(clients[1]->closed);
    EXPECT_TRUE(logHas("✗ io timeout"));
  }
  prepareClient = nullptr;
}

TEST_F(ConnectionTest, DropOfAReplacedClientIsIgnored) {
  connectAs(*vm_, "amy");
  auto first = clients[0];
  sessionOf(*vm_).disconnect(true);
  EXPECT_TRUE(first->closed);
  EXPECT_FALSE(first->persistDedup == false);
  EXPECT_FALSE(app::openUserSettings()->value("kandro_auto_connect").toBool());
  activityLog_.panel().clear();
  first->currentHandlers().onDisconnect("late drop");
  drainEvents();
  EXPECT_TRUE(activityLog_.panel().lines().isEmpty());
}

// Quitting runs the application's event loop to its end, as the program's
// main does.
void quitTheApplication() {
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
  QCoreApplication::exec();
}

TEST_F(ConnectionTest, QuittingClosesTheClientBeforeTheEventLoopEnds) {
  connectAs(*vm_, "amy");
  auto client = clients[0];
  ASSERT_FALSE(client->closed);
  quitTheApplication();
  // Closed and its close finished before the program could go on to exit.
  EXPECT_TRUE(client->closed);
  EXPECT_TRUE(client->closeCompleted);
  EXPECT_TRUE(client->persistDedup);
  EXPECT_FALSE(vm_->session().connected());
  // Not a sign-out: the next start resumes the same session.
  EXPECT_TRUE(app::autoConnectOn(*app::openUserSettings()));
  EXPECT_TRUE(sessions_->credentials("amy").has_value());
  EXPECT_EQ(clients.size(), 1u);
}

TEST_F(ConnectionTest, AQuitIsNotHeldUpByAClientThatDoesNotClose) {
  prepareClient = [](FakeChatClient& c) { c.holdClose = true; };
  connectAs(*vm_, "amy");
  quitTheApplication();
  EXPECT_TRUE(clients[0]->closed);
  EXPECT_FALSE(clients[0]->closeCompleted);
  // A second quit finds nothing left to close.
  quitTheApplication();
  EXPECT_EQ(clients.size(), 1u);
}

TEST_F(ConnectionTest, TokenProviderAnswersTheRefreshedTokenOrNone) {
  connectAs(*vm_, "amy");
  auto provider = lastClient().currentHandlers().tokenProvider;
  refreshAnswer = refreshReply("access-fresh");
  std::optional<QString> answer;
  std::thread([&] { answer = provider(); }).join();
  ASSERT_TRUE(answer.has_value());
  const QJsonObject doc = QJsonDocument::fromJson(answer->toUtf8()).object();
  EXPECT_EQ(doc.value("token").toString(), "access-fresh");
  EXPECT_EQ(doc.value("expires_in").toInt(), 3600);

  refreshAnswer = app::IdentityError::dialFailed("down");
  std::thread([&] { answer = provider(); }).join();
  EXPECT_FALSE(answer.has_value());
}

TEST_F(ConnectionTest, PushRegistrationRunsOnlyWithAStoredToken) {
  connectAs(*vm_, "amy");
  EXPECT_FALSE(lastClient().called("push|"));
  auto s = app::openUserSettings();
  s->setValue("kandro_apns_device_token_hex", "abcd");
  s->sync();
  sessionOf(*vm_).registerForPush();
  EXPECT_TRUE(logHas("push: registering device (apns token ...abcd, voip none)"));
  EXPECT_TRUE(lastClient().called("push|ios|production|abcd||"));
}

}  // namespace
}  // namespace kandro::account
