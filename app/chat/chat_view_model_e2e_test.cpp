// The chat view model against the real SDK and the loopback service: sign-in,
// stored sessions, the remote wipe, logout and the log export.
#include <array>
#include <functional>
#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/account/log_export.h"
#include "app/account/session_view_model.h"
#include "app/chat/activity_log.h"
#include "app/chat/chat_e2e_fixture.h"
#include "app/platform/keychain_strings.h"

namespace kandro::chat::testing {
namespace {

constexpr uint16_t kLogoutFrame = 266;

class ChatViewModelE2eTest : public ChatE2eTest {
 protected:
  // The account flows' stores: the fixture's.
  account::SessionViewModel::Deps sessionDeps() {
    return sessionStores<account::SessionViewModel::Deps>();
  }
};
TEST_F(ChatViewModelE2eTest, PasswordSignInConnectsAndRunsTheOnConnectedSteps) {
  signIn();
  EXPECT_FALSE(sessionOf(*vm_).signIn().usingStoredSession());
  EXPECT_TRUE(sessionOf(*vm_).hasEverConnected());
  EXPECT_TRUE(vm_->session().connectError().isEmpty());
  EXPECT_TRUE(logHas("downloads folder ready"));
  EXPECT_TRUE(logHas("✓ connected via ws"));
  EXPECT_EQ(app::openUserSettings()->value("kandro_saved_selfId").toString(), "alice");

  // The identity service's session is stored, and the connection that the
  // service holds for alice carries its access token.
  ASSERT_TRUE(sessions_->credentials("alice").has_value());
  const auto access = sessions_->loadAccess("alice");
  ASSERT_TRUE(access.has_value());
  bool seen = false;
  for (const auto& r : service_->core().snapshot()) {
    seen = seen || (r.user == "alice" && !r.closed && r.token == access->accessToken.toStdString());
  }
  EXPECT_TRUE(seen);
}

TEST_F(ChatViewModelE2eTest, WrongPasswordIsRefusedWithoutAClient) {
  sessionOf(*vm_).setSelfId("alice");
  sessionOf(*vm_).signIn().connect("not-the-password");
  ASSERT_TRUE(pumpUntil([&] { return !sessionOf(*vm_).isConnecting(); }));
  EXPECT_FALSE(vm_->session().connected());
  // The screen says what the refusal means; the log keeps the service's code.
  EXPECT_EQ(vm_->session().connectError(), "Sign-in failed: Wrong username or password");
  EXPECT_TRUE(activityLog_.lines().last().endsWith("✗ sign-in failed: invalid_credentials"));
  EXPECT_EQ(vm_->session().client(), nullptr);
  EXPECT_FALSE(sessions_->credentials("alice").has_value());
}

TEST_F(ChatViewModelE2eTest, StoredSessionResumesOnTheNextStarts) {
  signIn();
  // First start after the sign-in: the refresher exchanges the session once.
  restart();
  EXPECT_TRUE(sessionOf(*vm_).signIn().hasStoredSession());
  resumeAndSettle([&] { return vm_->session().connected(); });
  EXPECT_EQ(vm_->session().selfId(), "alice");
  EXPECT_TRUE(sessionOf(*vm_).signIn().usingStoredSession());
  EXPECT_TRUE(logHas("session: connecting with a new token"));
  EXPECT_TRUE(logHas("✓ connected via ws"));

  // The next start reuses the token stored by that exchange.
  restart();
  resumeAndSettle([&] { return vm_->session().connected(); });
  EXPECT_TRUE(logHas("session: connecting with the stored token"));
  EXPECT_EQ(app::openUserSettings()->value("kandro_saved_selfId").toString(), "alice");
}

TEST_F(ChatViewModelE2eTest, RefusedStoredTokenIsRetriedOnceThenSignInIsAsked) {
  struct Case {
    const char* name;
    // What the service does to alice's stored session while the app is off.
    std::function<void(const std::string& storedToken)> meanwhile;
    bool connects;
  };
  const std::array cases{
      Case{"token refused, session alive",
           [this](const std::string& token) { service_->core().controls().refuseToken(token); },
           true},
      Case{"session ended elsewhere",
           [this](const std::string&) { service_->core().endIdentitySessions("alice", false); },
           false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    app::openUserSettings()->clear();
    signIn();
    restart();
    resumeAndSettle([&] { return vm_->session().connected(); });
    const std::string stored = sessions_->loadAccess("alice")->accessToken.toStdString();

    restart();
    c.meanwhile(stored);
    resumeAndSettle(
        [&] { return vm_->session().connected() || sessionOf(*vm_).alerts().sessionEndedAlert(); });
    EXPECT_TRUE(logHas("session: connecting with the stored token"));
    // One refused connect, then one retry with a token from the identity
    // service (or its refusal).
    EXPECT_EQ(logCount("✗ connect error: "), 1);
    EXPECT_EQ(vm_->session().connected(), c.connects);
    if (c.connects) {
      EXPECT_TRUE(logHas("session: connecting with a new token"));
      EXPECT_NE(sessions_->loadAccess("alice")->accessToken.toStdString(), stored);
    } else {
      EXPECT_TRUE(logHas("✗ silent reconnect failed (session revoked): "));
      EXPECT_TRUE(sessionOf(*vm_).alerts().openConnectRequested());
      EXPECT_FALSE(sessionOf(*vm_).signIn().usingStoredSession());
      EXPECT_FALSE(sessionOf(*vm_).signIn().hasStoredSession());
      EXPECT_TRUE(vm_->session().connectError().isEmpty());
    }
  }
}

// A loopback port that refuses connections (bound, not listening, so that no
// one else can take it) until `open` forwards it to the service.
class LatePort {
 public:
  LatePort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~LatePort() {
    if (!server_.isListening() && fd_ >= 0) ::close(fd_);
  }
  LatePort(const LatePort&) = delete;
  LatePort& operator=(const LatePort&) = delete;

  uint16_t port() const { return port_; }
  QString addr() const { return "127.0.0.1:" + QString::number(port_); }

  // The server comes up: from now on every connection is relayed to `target`.
  bool open(uint16_t target) {
    if (::listen(fd_, 16) != 0 || !server_.setSocketDescriptor(fd_)) return false;
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, target] {
      while (QTcpSocket* in = server_.nextPendingConnection()) {
        auto* out = new QTcpSocket(in);
        relay(in, out);
        relay(out, in);
        out->connectToHost(QHostAddress::LocalHost, target);
      }
    });
    return true;
  }

 private:
  static void relay(QTcpSocket* from, QTcpSocket* to) {
    auto pass = [from, to] {
      if (to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
    };
    QObject::connect(from, &QTcpSocket::readyRead, to, pass);
    QObject::connect(to, &QTcpSocket::connected, from, pass);
    QObject::connect(from, &QTcpSocket::disconnected, to, &QTcpSocket::disconnectFromHost);
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  QTcpServer server_;
};

TEST_F(ChatViewModelE2eTest, FirstConnectIsRetriedUntilTheServerIsUp) {
  signIn();
  // The app starts again while its server is down.
  LatePort late;
  ASSERT_NE(late.port(), 0);
  struct Retry {
    std::chrono::milliseconds wait;
    std::function<void()> fire;
  };
  std::vector<Retry> retries;
  scheduleRetry_ = [&retries](std::chrono::milliseconds wait, std::function<void()> fire) {
    retries.push_back({wait, std::move(fire)});
  };
  restart();
  sessionOf(*vm_).address().setAddr(late.addr());
  ASSERT_TRUE(sessionOf(*vm_).signIn().resumeStoredSession(true));
  ASSERT_TRUE(pumpUntil([&] { return !sessionOf(*vm_).isConnecting() && retries.size() == 1; }))
      << retries.size() << " retries" << activity();
  EXPECT_FALSE(vm_->session().connected());
  EXPECT_EQ(retries[0].wait, std::chrono::seconds(1));
  EXPECT_FALSE(vm_->session().connectError().isEmpty());

  // Still down at the first retry: the next wait doubles.
  retries[0].fire();
  ASSERT_TRUE(pumpUntil([&] { return !sessionOf(*vm_).isConnecting() && retries.size() == 2; }))
      << retries.size() << " retries" << activity();
  EXPECT_EQ(retries[1].wait, std::chrono::seconds(2));
  EXPECT_FALSE(vm_->session().connected());

  // The server is up by the second: the session comes up without the user.
  ASSERT_TRUE(late.open(service_->wsPort()));
  retries[1].fire();
  ASSERT_TRUE(pumpUntil([&] {
    return vm_->session().connected() && !sessionOf(*vm_).isConnecting();
  })) << vm_->session().connectError().toStdString()
      << ", " << retries.size() << " retries" << activity();
  EXPECT_EQ(vm_->session().selfId(), "alice");
  EXPECT_TRUE(vm_->session().connectError().isNull());
  EXPECT_EQ(retries.size(), 2u);
  vm_.reset();
}

TEST_F(ChatViewModelE2eTest, DroppedConnectionComesBackWithoutTheUser) {
  signIn();
  auto openConnections = [&] {
    int n = 0;
    for (const auto& r : service_->core().snapshot()) n += r.user == "alice" && !r.closed;
    return n;
  };
  ASSERT_EQ(openConnections(), 1);
  const size_t before = service_->core().snapshot().size();
  ASSERT_EQ(service_->core().dropUser("alice"), 1u);
  // A new connection authenticated as alice, and the view model is connected
  // over it.
  ASSERT_TRUE(pumpUntil([&] {
    return service_->core().snapshot().size() > before && openConnections() == 1 &&
           vm_->session().connected() && !sessionOf(*vm_).isConnecting();
  }));
  EXPECT_FALSE(sessionOf(*vm_).alerts().sessionEndedAlert());
  EXPECT_NE(vm_->session().client(), nullptr);
}

// The session this app runs on ends elsewhere while it is connected: it is
// signed out from another device, or the account is deleted there. The app
// stops at once (no connection left, nothing more sent) and shows the
// signed-out state: the sign-in asked for, the session-ended alert.
class SessionEndedElsewhereTest : public ChatE2eTest {
 protected:
  // A connection of alice the service still serves (the one that deleted
  // the account only hears its answer).
  bool aliceOnline() const {
    for (const auto& r : service_->core().snapshot()) {
      if (r.user == "alice" && !r.closed && !r.sessionEnded) return true;
    }
    return false;
  }

  void expectStoppedAfter(const std::function<void()>& endIt) {
    signIn();
    connectBob();
    ASSERT_TRUE(aliceOnline());

    endIt();
    ASSERT_TRUE(pumpUntil([&] {
      return sessionOf(*vm_).alerts().sessionEndedAlert() && !sessionOf(*vm_).isConnecting();
    })) << activity();
    EXPECT_FALSE(vm_->session().connected());
    EXPECT_TRUE(sessionOf(*vm_).alerts().openConnectRequested());
    EXPECT_FALSE(sessionOf(*vm_).signIn().usingStoredSession());
    EXPECT_FALSE(sessions_->credentials("alice").has_value());
    EXPECT_TRUE(logHas("✗ silent reconnect failed (session revoked): ")) << activity();
    EXPECT_FALSE(aliceOnline());

    // Nothing more leaves the app.
    const size_t stored = service_->core().storedMessages("bob").size();
    vm_->setTarget("bob");
    vm_->composer()->setInput("written after the end", {});
    vm_->composer()->sendComposedMessage();
    app::testing_support::drainMainThread();
    EXPECT_FALSE(aliceOnline());
    EXPECT_EQ(service_->core().storedMessages("bob").size(), stored);
  }
};

TEST_F(SessionEndedElsewhereTest, SignedOutFromAnotherDevice) {
  expectStoppedAfter([&] { service_->core().endIdentitySessions("alice", false); });
}

TEST_F(SessionEndedElsewhereTest, AccountDeletedOnAnotherDevice) {
  // Alice's first device, the one she registered on.
  auto other = plainClient(aliceAccess_, "other");
  connectPlain(other);
  if (HasFatalFailure()) return;
  expectStoppedAfter([&] { ASSERT_EQ(other->account().deleteAccount(1), 0); });
  bool closed = false;
  other->close([&closed] { closed = true; });
  EXPECT_TRUE(pumpUntil([&closed] { return closed; }));
}

TEST_F(ChatViewModelE2eTest, ALostConnectionShowsUntilTheSessionIsBack) {
  signIn();
  std::vector<bool> states;
  QObject::connect(&vm_->session(), &SessionView::connectedChanged, vm_.get(),
                   [&] { states.push_back(vm_->session().connected()); });
  const std::shared_ptr<ChatClient> client = vm_->session().client();
  ASSERT_EQ(service_->core().dropUser("alice"), 1u);
  // The same client redials by itself; until its session is back the view
  // model is not connected.
  ASSERT_TRUE(pumpUntil([&] { return states.size() >= 2 && vm_->session().connected(); }));
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
  EXPECT_TRUE(logHas("✗ connection lost, reconnecting"));
  EXPECT_EQ(vm_->session().client(), client);
  EXPECT_TRUE(vm_->session().connectError().isEmpty());
}

TEST_F(ChatViewModelE2eTest, SessionEndedWithTheEraseOrderWipesTheDevice) {
  signIn();
  vm_->setTarget("bob");
  vm_->composer()->setInput("kept until the wipe", {});
  vm_->composer()->sendComposedMessage();
  ASSERT_EQ(rowsWith("bob").size(), 1u);

  service_->core().endIdentitySessions("alice", true);
  restart();
  account::SessionViewModel flows(sessionOf(*vm_), *vm_, sessionDeps());
  resumeAndSettle([&] { return sessionOf(*vm_).alerts().openConnectRequested(); });
  EXPECT_TRUE(logHas("✗ silent reconnect failed (session revoked): "));
  EXPECT_TRUE(logHas("session: ended from another device with erasing, wiping local data"));
  EXPECT_EQ(sessionOf(*vm_).alerts().accountNotice(),
            "You were signed out from another device, and Kandro's data on this device was "
            "erased.");
  EXPECT_TRUE(storage_.chats().allChats().empty());
  EXPECT_TRUE(rowsWith("bob").empty());
  EXPECT_FALSE(sessions_->credentials("alice").has_value());
  EXPECT_FALSE(app::openUserSettings()->value("kandro_remote_wipe_pending", false).toBool());
  EXPECT_FALSE(vm_->session().connected());
}

TEST_F(ChatViewModelE2eTest, LogoutEndsTheServerSessionAndWipesEveryListedItem) {
  signIn();
  vm_->setTarget("bob");
  vm_->composer()->setInput("gone with the logout", {});
  vm_->composer()->sendComposedMessage();
  const QString session = sessions_->credentials("alice")->sessionID;

  // The per-account and device-wide items that the wipe lists.
  app::KeychainStrings strings(keychain_);
  const std::array services{
      app::KeychainStrings::kSeqsService, app::KeychainStrings::kCmdSeqService,
      app::KeychainStrings::kFileSeqService, app::KeychainStrings::kSeenFilesService,
      app::KeychainStrings::kResyncCursorsService};
  for (const char* service : services) strings.write("7", service, "alice");
  keychain_->write("org.kandro.e2ee", "alice", "key");
  {
    auto s = app::openUserSettings();
    for (const char* key : {"expiredFileIds.alice", "contactsSync.cursor.alice",
                            "contactsSync.deletes.alice", "kandro_apns_device_token_hex"}) {
      s->setValue(key, "x");
    }
  }
  const QString downloads = dir_.path() + "/Documents/kandro-downloads";
  {
    QFile f(downloads + "/kept.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  account::SessionViewModel flows(sessionOf(*vm_), *vm_, sessionDeps());
  flows.logout();
  EXPECT_TRUE(sessionOf(*vm_).isDisconnecting());
  EXPECT_TRUE(logHas("logout: ending session on the server"));
  ASSERT_TRUE(pumpUntil(
      [&] { return vm_->session().selfId().isEmpty() && !sessionOf(*vm_).isDisconnecting(); }));
  // The service confirmed it by closing the connection: the app did not
  // wait it out.
  EXPECT_FALSE(logHas("logout: server did not confirm, wiping locally")) << activity();

  // The session was ended on the server through the SDK.
  const auto logouts = sentBy("alice", kLogoutFrame);
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(logouts[0]).value("session_id", ""), session.toStdString());

  EXPECT_FALSE(vm_->session().connected());
  EXPECT_EQ(vm_->session().client(), nullptr);
  EXPECT_FALSE(sessionOf(*vm_).hasEverConnected());
  EXPECT_TRUE(storage_.chats().allChats().empty());
  for (const char* service : services) {
    SCOPED_TRACE(service);
    EXPECT_FALSE(strings.read(service, "alice").has_value());
  }
  EXPECT_FALSE(keychain_->readAny("org.kandro.e2ee").has_value());
  EXPECT_FALSE(sessions_->credentials("alice").has_value());
  auto s = app::openUserSettings();
  for (const char* key : {"expiredFileIds.alice", "contactsSync.cursor.alice",
                          "contactsSync.deletes.alice", "kandro_apns_device_token_hex"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(s->contains(key));
  }
  EXPECT_EQ(s->value("kandro_saved_selfId").toString(), "");
  EXPECT_FALSE(s->value("kandro_auto_connect", true).toBool());
  EXPECT_FALSE(s->value("kandro_has_ever_connected", true).toBool());
  EXPECT_FALSE(QDir(downloads).exists());
}

TEST_F(ChatViewModelE2eTest, LogExportWritesTheFileWithItsHeader) {
  signIn();
  const auto path = account::LogExport(dir_.path() + "/tmp").write(activityLog_);
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->startsWith(dir_.path() + "/tmp/kandro-logs-"));
  QFile f(*path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("=== Kandro Activity/Debug Log Export ===\nDevice: "));
  EXPECT_TRUE(text.contains("\nApp version: 2.4.0 (build "));
  EXPECT_TRUE(text.contains("\n---\n\n--- [Log] ---\n"));
  EXPECT_TRUE(text.contains("] ✓ connected via ws"));
}

}  // namespace
}  // namespace kandro::chat::testing
