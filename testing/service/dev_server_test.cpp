// The service program as a local server: it runs with its standard input
// closed, serves password accounts to real clients over the identity
// protocol, stops on SIGTERM and keeps accounts and sessions for its next
// start; and WebSocket and HTTP/2 clients reach it on one shared port.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/client/terms_version.h"
#include "internal/logger/logger.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/client/client.h"
#include "sdk/client/identity_client.h"
#include "testing/service/alpn_front.h"
#include "testing/service/real_client_for_test.h"
#include "testing/service/test_service.h"

extern char** environ;

namespace kandro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One run of the program: standard input is a pipe closed right after the
// start, standard output is read line by line.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    args.insert(args.begin(), KANDRO_TEST_SERVICE_BIN);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(in[1]);  // the server's standard input ends at once
    ::close(out[1]);
    out_ = out[0];
  }

  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line of standard output; nothing at its end or after `timeout`.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The addresses it printed before "ready", by transport.
  std::map<std::string, std::string> addresses() {
    std::map<std::string, std::string> out;
    while (auto l = line()) {
      if (*l == "ready") return out;
      auto space = l->find(' ');
      if (space != std::string::npos) out[l->substr(0, space)] = l->substr(space + 1);
    }
    return {};
  }

  // Reads standard output to its end (the process has exited then) and
  // returns the exit status, or -1.
  int waitExit() {
    while (line()) {
    }
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool terminate() { return pid_ > 0 && ::kill(pid_, SIGTERM) == 0; }
  // Kills the program as a crash would, without its own ending.
  bool killNow() { return pid_ > 0 && ::kill(pid_, SIGKILL) == 0 && waitExit() == -1; }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buf_;
};

std::unique_ptr<client::IdentityClient> dialIdentity(const std::string& wsAddr) {
  client::IdentityDialer d = client::defaultIdentityDialer();
  d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
  auto c =
      client::dialIdentityWith({client::WithIdentityAddr(wsAddr), client::WithIdentityMode("ws"),
                                client::WithIdentityInsecure(), client::WithIdentityTimeout(20s)},
                               d);
  EXPECT_TRUE(c.ok()) << c.error().message();
  return c.ok() ? std::move(*c) : nullptr;
}

std::shared_ptr<client::Client> connect(const std::string& addr, const std::string& mode,
                                        const std::string& token,
                                        const std::function<void(client::Client&)>& before = {}) {
  return connectRealClient(addr, mode, token, before);
}

// Signs `user` in with its password over the identity protocol and connects
// a client with the session's access token; null when either fails.
std::shared_ptr<client::Client> signIn(const std::string& wsAddr, const std::string& user,
                                       const std::string& password) {
  auto id = dialIdentity(wsAddr);
  if (!id) return nullptr;
  auto login = id->Login(user, password, "laptop");
  EXPECT_TRUE(login.err.ok()) << login.err.message();
  EXPECT_TRUE(id->Close().ok());
  return login.err.ok() ? connect(wsAddr, "ws", login.record.AccessToken) : nullptr;
}

// Watches a folder for files written or moved into it, so that a test waits
// for what a program writes there without polling.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Waits until `done()` holds, looking again after each change in the
  // folder; false once `timeout` has passed.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (fd_ < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return done();
      }
      char events[4096];
      (void)::read(fd_, events, sizeof events);
    }
    return true;
  }

 private:
  int fd_;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class DevServer : public ::testing::Test {
 protected:
  DevServer() {
    client::SetLanguage("");
    char tmpl[] = "/tmp/kandro-dev-server-XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
  }
  ~DevServer() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(DevServer, ServesPasswordAccountsUntilTerminatedAndKeepsThem) {
  ASSERT_FALSE(dir_.empty());
  const fs::path data = dir_ / "data";
  std::string sessionID, refreshToken;
  {
    ServerProcess server({"--data", data.string(), "--account", "alice:apple-pie-42", "--account",
                          "bob:banana-bread-7"});
    auto addrs = server.addresses();
    for (const char* mode : {"ws", "h2", "grpc", "quic", "h3"}) {
      EXPECT_EQ(addrs[mode].rfind("127.0.0.1:", 0), 0u) << mode;
    }
    ASSERT_FALSE(addrs["ws"].empty());

    // Its standard input is closed by now, and it still serves.
    auto id = dialIdentity(addrs["ws"]);
    ASSERT_TRUE(id);
    auto wrong = id->Login("alice", "apple-pie-41", "laptop");
    EXPECT_EQ(wrong.err.message(), "identity: invalid_credentials");
    auto login = id->Login("alice", "apple-pie-42", "laptop");
    ASSERT_TRUE(login.err.ok()) << login.err.message();
    EXPECT_TRUE(id->Close().ok());
    sessionID = login.record.SessionID;
    refreshToken = login.record.RefreshToken;

    // The user search finds bob by his account, though he is not connected.
    std::promise<std::string> found;
    auto main = connect(addrs["ws"], "ws", login.record.AccessToken, [&](client::Client& c) {
      c.hooks().onUserSearchResult.set(
          [&found, once = std::make_shared<std::once_flag>()](const frame::Frame& f) {
            std::call_once(*once, [&] { found.set_value(std::string(f.Payload.text())); });
          });
    });
    ASSERT_TRUE(main);
    EXPECT_EQ(main->session().SelfID(), "alice");
    // The program's HELLO announces what it serves: encrypted calls too, so
    // that two apps seal their calls.
    EXPECT_TRUE(main->session().server().blockList());
    EXPECT_TRUE(main->session().server().profileMedia());
    EXPECT_TRUE(main->session().server().e2ee());
    EXPECT_TRUE(main->session().server().e2eeCall());
    EXPECT_TRUE(main->session().server().e2eeGroup());
    ASSERT_TRUE(main->requests().SearchUsers("bo").ok());
    auto answer = found.get_future();
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(
        nlohmann::json::parse(answer.get(), nullptr, false).value("matches", nlohmann::json()),
        nlohmann::json::array({"bob"}));
    auto terms = main->account().Terms("", 20s);
    ASSERT_TRUE(terms.ok()) << terms.error().message();
    EXPECT_EQ(terms->TermsVersion, "");  // nothing accepted yet
    auto accepted = main->account().Terms(app::kCurrentTermsVersion, 20s);
    ASSERT_TRUE(accepted.ok()) << accepted.error().message();
    EXPECT_EQ(accepted->TermsVersion, app::kCurrentTermsVersion);
    EXPECT_GT(accepted->AcceptedAt, 0);
    EXPECT_TRUE(main->Close().ok());
    EXPECT_TRUE(server.running());

    ASSERT_TRUE(server.terminate());
    EXPECT_EQ(server.waitExit(), 0);
  }

  // The state file is the owner's alone and holds no secret in the clear.
  const fs::path state = data / "accounts.json";
  const std::string saved = readFile(state);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const auto& secret :
       {std::string("apple-pie-42"), std::string("banana-bread-7"), refreshToken}) {
    EXPECT_EQ(saved.find(secret), std::string::npos);
  }

  // Started again on the same folder, without the account options: the
  // password still signs in, the session refreshes, the accepted terms stay.
  ServerProcess again({"--data", data.string()});
  auto addrs = again.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  auto id = dialIdentity(addrs["ws"]);
  ASSERT_TRUE(id);
  auto fresh = id->Refresh(sessionID, refreshToken);
  ASSERT_TRUE(fresh.err.ok()) << fresh.err.message();
  auto bob = id->Login("bob", "banana-bread-7", "desk");
  ASSERT_TRUE(bob.err.ok()) << bob.err.message();
  EXPECT_TRUE(id->Close().ok());
  auto main = connect(addrs["ws"], "ws", fresh.record.AccessToken);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->session().SelfID(), "alice");
  auto terms = main->account().Terms("", 20s);
  ASSERT_TRUE(terms.ok()) << terms.error().message();
  EXPECT_GT(terms->AcceptedAt, 0);
  EXPECT_TRUE(main->Close().ok());
  ASSERT_TRUE(again.terminate());
  EXPECT_EQ(again.waitExit(), 0);
}

TEST_F(DevServer, WritesEachMailToTheMailFolderForAnotherProcess) {
  ASSERT_FALSE(dir_.empty());
  const fs::path mail = dir_ / "mail";
  ServerProcess server({"--mail-dir", mail.string()});
  auto addrs = server.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  auto id = dialIdentity(addrs["ws"]);
  ASSERT_TRUE(id);
  auto sent = id->RegisterSubmitEmailWithTerms("ivy", "ivy@example.org", app::kCurrentTermsVersion);
  ASSERT_TRUE(sent.err.ok()) << sent.err.message();

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(mail)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "0001-ivy@example.org.txt");
  EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(mail).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string link = readFile(files[0]);
  const std::string prefix = "https://kandro.org/confirm?token=";
  ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
  ASSERT_EQ(link.back(), '\n');
  // The link's token confirms the registration.
  auto done = id->RegisterConfirm(link.substr(prefix.size(), link.size() - prefix.size() - 1));
  ASSERT_TRUE(done.err.ok()) << done.err.message();
  EXPECT_EQ(done.record.Username, "ivy");
  EXPECT_TRUE(id->Close().ok());
  // The terms accepted at sign-up are on record for the new account.
  auto main = connect(addrs["ws"], "ws", done.record.AccessToken);
  ASSERT_TRUE(main);
  auto terms = main->account().Terms("", 20s);
  ASSERT_TRUE(terms.ok()) << terms.error().message();
  EXPECT_EQ(terms->TermsVersion, app::kCurrentTermsVersion);
  EXPECT_TRUE(main->Close().ok());
  ASSERT_TRUE(server.terminate());
  EXPECT_EQ(server.waitExit(), 0);
}

// The moderation account named on the command line is the one the service
// names to its clients, so that their reports go to it.
TEST_F(DevServer, NamesTheModerationAccountItWasGiven) {
  ServerProcess server(
      {"--moderation", "moderator", "--account", "moderator:mod-pass-1", "tok-a=alice"});
  auto addrs = server.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  auto alice = connect(addrs["ws"], "ws", "tok-a");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->session().server().moderation(), "moderator");
  EXPECT_TRUE(alice->Close().ok());
  ASSERT_TRUE(server.terminate());
  EXPECT_EQ(server.waitExit(), 0);

  // A name that is no user name is refused at the start.
  ServerProcess wrong({"--moderation", "Not A Name"});
  EXPECT_EQ(wrong.waitExit(), 2);
}

// A user still connected when the program stops is offline after its next
// start, last seen when its connection last spoke.
TEST_F(DevServer, AUserConnectedAtTheStopIsLastSeenThenAfterTheNextStart) {
  ASSERT_FALSE(dir_.empty());
  const fs::path data = dir_ / "data";
  const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  {
    ServerProcess server({"--data", data.string(), "--account", "alice:apple-pie-42"});
    auto addrs = server.addresses();
    ASSERT_FALSE(addrs["ws"].empty());
    auto alice = signIn(addrs["ws"], "alice", "apple-pie-42");
    ASSERT_TRUE(alice);
    // Stopped while alice is connected.
    ASSERT_TRUE(server.terminate());
    EXPECT_EQ(server.waitExit(), 0);
    (void)alice->Close();
  }

  ServerProcess again({"--data", data.string(), "tok-b=bob"});
  auto addrs = again.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  std::promise<frame::PresenceStatus> heard;
  auto bob = connect(addrs["ws"], "ws", "tok-b", [&](client::Client& c) {
    c.hooks().onPresence.set(
        [&heard, once = std::make_shared<std::once_flag>()](const frame::PresenceStatus& p) {
          std::call_once(*once, [&] { heard.set_value(p); });
        });
  });
  ASSERT_TRUE(bob);
  ASSERT_TRUE(bob->requests().QueryPresence("alice").ok());
  auto answer = heard.get_future();
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  const frame::PresenceStatus p = answer.get();
  EXPECT_EQ(p.UserID, "alice");
  EXPECT_FALSE(p.Online);
  EXPECT_GE(p.LastSeen, before);
  EXPECT_TRUE(bob->Close().ok());
}

// A user connected when the program is killed is offline after its next
// start, last seen no earlier than what the program had noted of its
// connection, not at an older last seen of an earlier connection.
TEST_F(DevServer, AUserConnectedWhenTheProgramIsKilledIsLastSeenAtItsNotedActivity) {
  ASSERT_FALSE(dir_.empty());
  const fs::path data = dir_ / "data";
  const auto notedLastSeen = [&] {
    auto state = nlohmann::json::parse(readFile(data / "accounts.json"), nullptr, false);
    const auto& alice = state.is_object() ? state["accounts"]["alice"] : nlohmann::json();
    return alice.is_object() ? alice.value("last_seen", int64_t{0}) : int64_t{0};
  };
  int64_t before = 0, noted = 0;
  {
    ServerProcess server({"--data", data.string(), "--account", "alice:apple-pie-42"});
    auto addrs = server.addresses();
    ASSERT_FALSE(addrs["ws"].empty());
    FolderWatch watch(data);
    auto id = dialIdentity(addrs["ws"]);
    ASSERT_TRUE(id);
    auto login = id->Login("alice", "apple-pie-42", "laptop");
    ASSERT_TRUE(login.err.ok()) << login.err.message();
    EXPECT_TRUE(id->Close().ok());
    // An earlier connection leaves alice last seen when it closed.
    auto first = connect(addrs["ws"], "ws", login.record.AccessToken);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Close().ok());
    ASSERT_TRUE(watch.until([&] { return notedLastSeen() != 0; }, 30s))
        << "the closed connection left no last seen";
    before = notedLastSeen() + 1;

    // Connected again, alice is noted as there within a sweep of the
    // program; then it is killed.
    auto alice = connect(addrs["ws"], "ws", login.record.AccessToken);
    ASSERT_TRUE(alice);
    ASSERT_TRUE(watch.until([&] { return notedLastSeen() >= before; }, 30s))
        << "the program never noted alice's connection";
    noted = notedLastSeen();
    ASSERT_TRUE(server.killNow());
    (void)alice->Close();
  }

  ServerProcess again({"--data", data.string(), "tok-b=bob"});
  auto addrs = again.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  std::promise<frame::PresenceStatus> heard;
  auto bob = connect(addrs["ws"], "ws", "tok-b", [&](client::Client& c) {
    c.hooks().onPresence.set(
        [&heard, once = std::make_shared<std::once_flag>()](const frame::PresenceStatus& p) {
          std::call_once(*once, [&] { heard.set_value(p); });
        });
  });
  ASSERT_TRUE(bob);
  ASSERT_TRUE(bob->requests().QueryPresence("alice").ok());
  auto answer = heard.get_future();
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  const frame::PresenceStatus p = answer.get();
  EXPECT_EQ(p.UserID, "alice");
  EXPECT_FALSE(p.Online);
  EXPECT_GE(p.LastSeen, noted);
  EXPECT_TRUE(bob->Close().ok());
}

// A file uploaded before a restart is downloaded after it: the uploads live
// in the data folder, under their ids.
TEST_F(DevServer, KeepsUploadedFilesInTheDataFolderAcrossARestart) {
  ASSERT_FALSE(dir_.empty());
  const fs::path data = dir_ / "data";
  const fs::path source = dir_ / "note.txt";
  const std::string content = "uploaded before the restart\n";
  std::ofstream(source, std::ios::binary) << content;
  const std::string id = "3b0f5c1d-8e2a-4f6b-9c7d-1a2b3c4d5e6f";
  const std::vector<std::string> args = {"--data", data.string(), "tok-a=alice", "tok-b=bob"};
  {
    ServerProcess server(args);
    auto addrs = server.addresses();
    ASSERT_FALSE(addrs["ws"].empty());
    std::promise<void> heard;
    auto bob = connect(addrs["ws"], "ws", "tok-b", [&](client::Client& c) {
      c.files().OnFileAvailable(
          [&heard, once = std::make_shared<std::once_flag>()](const frame::FileAvailable&) {
            std::call_once(*once, [&] { heard.set_value(); });
          });
    });
    auto alice = connect(addrs["ws"], "ws", "tok-a");
    ASSERT_TRUE(alice && bob);
    ASSERT_TRUE(alice->files().SendFileWithID("bob", source.string(), id).ok());
    ASSERT_EQ(heard.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(alice->Close().ok());
    EXPECT_TRUE(bob->Close().ok());
    ASSERT_TRUE(server.terminate());
    EXPECT_EQ(server.waitExit(), 0);
  }
  EXPECT_EQ(fs::status(data / "files").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(data / "files" / id));

  ServerProcess again(args);
  auto addrs = again.addresses();
  ASSERT_FALSE(addrs["ws"].empty());
  const fs::path downloads = dir_ / "downloads";
  fs::create_directories(downloads);
  std::promise<std::string> received;
  auto c = client::NewClient({client::WithServerAddr(addrs["ws"]), client::WithTransportType("ws"),
                              client::WithInsecure(), client::WithToken("tok-b"),
                              client::WithDownloadDir(downloads.string()),
                              client::WithLogger(std::make_shared<logger::SilentLogger>())});
  ASSERT_TRUE(c.ok());
  auto bob = *c;
  auto once = std::make_shared<std::once_flag>();
  bob->files().OnFileReceived([&received, once](const frame::ReceivedFile& f) {
    std::call_once(*once, [&] { received.set_value(f.LocalPath); });
  });
  bob->files().OnFileCancel([&received, once](const std::string& key, const std::string& why) {
    std::call_once(*once, [&] { received.set_value("cancelled: " + key + " " + why); });
  });
  ASSERT_TRUE(bob->Connect().ok());
  ASSERT_TRUE(bob->files().DownloadFile(id).ok());
  auto got = received.get_future();
  ASSERT_EQ(got.wait_for(20s), std::future_status::ready);
  const std::string path = got.get();
  EXPECT_EQ(readFile(path), content) << path;
  EXPECT_TRUE(bob->Close().ok());
  ASSERT_TRUE(again.terminate());
  EXPECT_EQ(again.waitExit(), 0);
}

TEST_F(DevServer, AGroupMadeAfterARestartNeverTakesTheIdOfOneBefore) {
  // The groups live only while the program runs, but the apps keep theirs:
  // a new group under an old id would land in the old group's chat.
  ASSERT_FALSE(dir_.empty());
  const std::vector<std::string> args = {"--data", (dir_ / "data").string(), "tok-a=alice",
                                         "tok-b=bob"};
  std::vector<std::string> ids;
  for (int start = 0; start < 2; ++start) {
    ServerProcess server(args);
    auto addrs = server.addresses();
    ASSERT_FALSE(addrs["ws"].empty());
    auto made = client::NewClient({client::WithServerAddr(addrs["ws"]), client::WithInsecure(),
                                   client::WithToken("tok-a"), client::WithGroups(),
                                   client::WithLogger(std::make_shared<logger::SilentLogger>())});
    ASSERT_TRUE(made.ok());
    auto alice = *made;
    ASSERT_TRUE(alice->Connect().ok());
    for (const char* name : {"Picnic", "Book club"}) {
      auto made = alice->groups().CreateGroup("group", name, "", {"bob"});
      ASSERT_TRUE(made.err.ok()) << made.err.message();
      ids.push_back(made.value);
    }
    EXPECT_TRUE(alice->Close().ok());
    ASSERT_TRUE(server.terminate());
    EXPECT_EQ(server.waitExit(), 0);
  }
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 4u)
      << ids[0] << " " << ids[1] << " " << ids[2] << " " << ids[3];
}

// The accounts named on the command line come at every start; one of them
// deleted meanwhile does not stop the next start, and its name stays taken:
// the account is not made again, so nobody signs in under it, while the
// other accounts still serve.
TEST_F(DevServer, StartsAgainWhenAnAccountItWasGivenWasDeleted) {
  ASSERT_FALSE(dir_.empty());
  const fs::path data = dir_ / "data";
  const std::vector<std::string> args = {"--data",    data.string(),
                                         "--account", "alice:apple-pie-42",
                                         "--account", "bob:banana-bread-7"};
  {
    ServerProcess server(args);
    auto addrs = server.addresses();
    ASSERT_FALSE(addrs["ws"].empty());
    auto main = signIn(addrs["ws"], "alice", "apple-pie-42");
    ASSERT_TRUE(main);
    std::promise<std::string> deleted;
    main->hooks().onAccountDeleted.set(
        [&](const std::string& status) { deleted.set_value(status); });
    ASSERT_TRUE(main->account().DeleteAccount(true).ok());
    auto answer = deleted.get_future();
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(answer.get(), "deleted");
    EXPECT_TRUE(main->Close().ok());
    ASSERT_TRUE(server.terminate());
    EXPECT_EQ(server.waitExit(), 0);
  }

  ServerProcess again(args);
  auto addrs = again.addresses();
  ASSERT_FALSE(addrs["ws"].empty()) << "the server did not start again";
  auto id = dialIdentity(addrs["ws"]);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->Login("alice", "apple-pie-42", "laptop").err.message(),
            "identity: invalid_credentials");
  auto bob = id->Login("bob", "banana-bread-7", "desk");
  EXPECT_TRUE(bob.err.ok()) << bob.err.message();
  EXPECT_TRUE(id->Close().ok());
  ASSERT_TRUE(again.terminate());
  EXPECT_EQ(again.waitExit(), 0);
}

TEST_F(DevServer, RefusesToStartOverADamagedStateFileAndLeavesItAlone) {
  ASSERT_FALSE(dir_.empty());
  const fs::path state = dir_ / "accounts.json";
  const std::array<std::string, 3> damaged = {
      "{\"version\":1,\"accounts\":", "not json at all\n",
      R"({"version":1,"password_hash":"argon2id","accounts":{},"sessions":{"s":{"user":"x"}}})"};
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
    ServerProcess server({"--data", dir_.string(), "--account", "alice:apple-pie-42"});
    EXPECT_EQ(server.waitExit(), 1);
    EXPECT_EQ(readFile(state), text);
  }
}

TEST(ServicePorts, WebSocketAndHttp2ShareOnePort) {
  client::SetLanguage("");
  ServiceOptions opts;
  opts.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
  TestService service(std::move(opts), ServicePorts{.shareWebPort = true});
  const std::string addr = service.addrFor("ws");
  ASSERT_EQ(service.addrFor("h2"), addr);
  EXPECT_NE(addr, service.wsAddr());
  auto overWs = connect(addr, "ws", "tok-a");
  auto overH2 = connect(addr, "h2", "tok-b");
  ASSERT_TRUE(overWs && overH2);
  EXPECT_EQ(overWs->session().SelfID(), "alice");
  EXPECT_EQ(overH2->session().SelfID(), "bob");
  EXPECT_TRUE(overWs->Close().ok());
  EXPECT_TRUE(overH2->Close().ok());
}

TEST(ServicePorts, ClientHelloReadingStopsAtEveryBadLength) {
  // A minimal ClientHello record offering "h2" then "http/1.1".
  const std::vector<uint8_t> alpn = {0x00, 0x10, 0x00, 0x0e, 0x00, 0x0c, 0x02, 'h', '2',
                                     0x08, 'h',  't',  't',  'p',  '/',  '1',  '.', '1'};
  std::vector<uint8_t> hello = {0x03, 0x03};
  hello.resize(hello.size() + 32, 0x11);                                  // random
  hello.insert(hello.end(), {0x00, 0x00, 0x02, 0x13, 0x01, 0x01, 0x00});  // sid, suites, comp
  hello.push_back(0x00);
  hello.push_back(static_cast<uint8_t>(alpn.size()));
  hello.insert(hello.end(), alpn.begin(), alpn.end());
  std::vector<uint8_t> hs = {0x01, 0x00, 0x00, static_cast<uint8_t>(hello.size())};
  hs.insert(hs.end(), hello.begin(), hello.end());
  std::vector<uint8_t> record = {0x16, 0x03, 0x01, 0x00, static_cast<uint8_t>(hs.size())};
  record.insert(record.end(), hs.begin(), hs.end());

  EXPECT_EQ(clientHelloOffers(record, "h2"), true);
  EXPECT_EQ(clientHelloOffers(record, "http/1.1"), true);
  EXPECT_EQ(clientHelloOffers(record, "h3"), false);
  // Every cut of the record is incomplete, never a verdict.
  for (size_t n = 0; n < record.size(); ++n) {
    EXPECT_EQ(clientHelloOffers(std::span(record).first(n), "h2"), std::nullopt) << n;
  }
  // Any byte changed still gives a verdict, read within the record (the
  // sanitizer builds check the reads).
  for (size_t i = 5; i < record.size(); ++i) {
    auto bad = record;
    bad[i] = 0xff;
    auto got = clientHelloOffers(bad, "h2");
    ASSERT_TRUE(got.has_value()) << i;
  }
  auto notHandshake = record;
  notHandshake[0] = 0x17;
  EXPECT_EQ(clientHelloOffers(notHandshake, "h2"), false);
}

}  // namespace
}  // namespace kandro::testing
