// kandro-test-service: the loopback service as a program, for tests that run
// a client in another process and as the local server of `./run.sh`.
//
//   kandro-test-service [--data DIR] [--mail-dir DIR] [--account NAME:PASSWORD]...
//                       [--default-ports] [TOKEN=USER]...
//
// Prints one line per transport ("<mode> 127.0.0.1:<port>"), then "ready",
// and serves until SIGINT or SIGTERM; standard input is not read.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/service/file_routes.h"
#include "testing/service/h3_listener.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: kandro-test-service [options] [TOKEN=USER ...]\n"
    "  --data DIR               keep accounts and sessions in DIR/accounts.json,\n"
    "                           the uploaded files in DIR/files, the profiles in\n"
    "                           DIR/profiles and the block lists in DIR/privacy\n"
    "  --mail-dir DIR           write each mail the service sends (a confirmation\n"
    "                           link) to a file in DIR\n"
    "  --account NAME:PASSWORD  a password account, made unless it exists already\n"
    "                           (or was deleted: a deleted name stays taken)\n"
    "  --moderation NAME        the moderation account the service names to its\n"
    "                           clients (their reports go to it)\n"
    "  --default-ports          serve on the transports' own ports (ws and h2 8443,\n"
    "                           grpc 9443, quic 443) instead of ephemeral ones\n"
    "  --http3-on-443           with --default-ports: HTTP/3 takes 443/udp, where\n"
    "                           clients set to HTTP/3 look for it, and raw QUIC an\n"
    "                           ephemeral port\n"
    "TOKEN=USER lets an access token sign in as USER. Serves until SIGINT or SIGTERM.\n";

// The transports' own ports: WebSocket and HTTP/2 share 8443, raw QUIC takes
// 443 (first in the automatic mode's order, so HTTP/3, whose port it would
// share, stays on an ephemeral one unless it is asked to take 443 instead),
// gRPC 9443.
constexpr uint16_t kWebPort = 8443, kGrpcPort = 9443, kQuicPort = 443;
// How long a connection may stay silent, and how often that is looked at.
constexpr std::chrono::seconds kSilenceLimit{40}, kSweepEvery{5};
// How stale the last seen of a connected user may be on disk: what a killed
// program leaves for its next start.
constexpr std::chrono::seconds kLiveActivityCoarseness{30};

struct Options {
  kandro::testing::ServiceOptions service;
  std::string dataDir;
  std::string mailDir;
  std::vector<std::pair<std::string, std::string>> accounts;
  bool defaultPorts = false;
  bool http3On443 = false;
};

// Whether `name` is made of what a user name is made of.
bool isUserName(const std::string& name) {
  return name.size() >= 3 && name.size() <= 32 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.") == std::string::npos;
}

// False (with a message on standard error) for a bad command line.
bool parse(int argc, char** argv, Options& out, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    if (arg == "--default-ports") {
      out.defaultPorts = true;
    } else if (arg == "--http3-on-443") {
      out.http3On443 = true;
    } else if (arg == "--data" || arg == "--mail-dir" || arg == "--account" ||
               arg == "--moderation") {
      if (i + 1 >= argc) {
        std::cerr << "kandro-test-service: " << arg << " needs a value\n" << kUsage;
        return false;
      }
      const std::string value = argv[++i];
      if (arg == "--data") {
        out.dataDir = value;
      } else if (arg == "--mail-dir") {
        out.mailDir = value;
      } else if (arg == "--moderation") {
        if (!isUserName(value)) {
          std::cerr << "kandro-test-service: --moderation needs a user name (3 to 32 of a-z, "
                       "0-9, _ and .)\n";
          return false;
        }
        out.service.moderation = value;
      } else {
        const auto colon = value.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
          std::cerr << "kandro-test-service: --account needs NAME:PASSWORD\n";
          return false;
        }
        out.accounts.emplace_back(value.substr(0, colon), value.substr(colon + 1));
      }
    } else if (auto eq = arg.find('='); eq != std::string::npos && eq != 0 && arg[0] != '-') {
      out.service.tokens[arg.substr(0, eq)] = arg.substr(eq + 1);
    } else {
      std::cerr << "kandro-test-service: unknown argument \"" << arg << "\"\n" << kUsage;
      return false;
    }
  }
  return true;
}

// Whether this process may bind a UDP port below 1024; only "permission
// denied" counts as no (a port in use is reported when the listener binds).
bool mayBindUdp(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool denied = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 &&
                      (errno == EACCES || errno == EPERM);
  ::close(fd);
  return !denied;
}

// What a mail says: the confirmation link with its type (none for a
// registration).
std::string mailText(const std::string& token, const std::string& kind) {
  std::string link = "https://kandro.org/confirm?token=" + token;
  if (kind != "registration") link += "&type=" + kind;
  return link + "\n";
}

// Writes one mail to DIR/NNNN-<address>.txt (owner-only), through a
// temporary file renamed into place so a reader never sees half of it.
void writeMail(const std::string& dir, const std::string& email, const std::string& text) {
  static int sequence = 0;
  std::string name;
  for (char c : email) name += (c == '/' || c == '\0') ? '_' : c;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-", ++sequence);
  const fs::path final = fs::path(dir) / (prefix + name + ".txt");
  const fs::path part = fs::path(dir) / (prefix + name + ".part");
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "kandro-test-service: cannot write " << part << ": " << std::strerror(errno)
              << "\n";
    return;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::error_code ec;
  if (written) fs::rename(part, final, ec);
  if (!written || ec) fs::remove(part, ec);
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  bool help = false;
  if (!parse(argc, argv, opts, help)) return 2;
  if (help) {
    std::cout << kUsage;
    return 0;
  }

  // The stop signals are taken by sigwait below; every thread the service
  // starts inherits this mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  kandro::testing::ServicePorts ports;
  if (opts.defaultPorts) {
    ports.shareWebPort = true;
    ports.web = kWebPort;
    ports.grpc = kGrpcPort;
    // Raw QUIC and HTTP/3 both look for 443/udp; one of them has it.
    uint16_t& udp = opts.http3On443 ? ports.h3 : ports.quic;
    udp = kQuicPort;
    if (!mayBindUdp(kQuicPort)) {
      std::cerr << "kandro-test-service: " << (opts.http3On443 ? "h3" : "quic")
                << ": this user may not bind 127.0.0.1:" << kQuicPort
                << "/udp; serving it on an ephemeral port (the automatic mode then uses the "
                   "other transports)\n";
      udp = 0;
    }
  }

  opts.service.features = kandro::testing::servedFeatures();
  std::unique_ptr<kandro::testing::TestService> service;
  try {
    service = std::make_unique<kandro::testing::TestService>(std::move(opts.service), ports);
  } catch (const std::exception& e) {
    std::cerr << "kandro-test-service: " << e.what()
              << (opts.defaultPorts ? "; is another server running?" : "") << "\n";
    return 1;
  }

  // The QUIC and HTTP/3 listeners echo datagrams for transport tests; a
  // local server relays call media to the other side only.
  if (auto* quic = dynamic_cast<kandro::testing::QuicListener*>(service->listener("quic"))) {
    quic->setEchoDatagrams(false);
  }
  if (auto* h3 = dynamic_cast<kandro::testing::H3Listener*>(service->listener("h3"))) {
    h3->setEchoDatagrams(false);
  }

  auto& identity = service->core().identity();
  if (!opts.dataDir.empty()) {
    std::error_code ec;
    fs::create_directories(opts.dataDir, ec);
    if (ec) {
      std::cerr << "kandro-test-service: cannot create " << opts.dataDir << ": " << ec.message()
                << "\n";
      return 1;
    }
    ::chmod(opts.dataDir.c_str(), 0700);
    std::string why = identity.useStateFile((fs::path(opts.dataDir) / "accounts.json").string());
    if (why.empty()) {
      why = service->core().files().keepFilesIn((fs::path(opts.dataDir) / "files").string());
    }
    if (why.empty()) why = service->core().keepIn(opts.dataDir);
    if (!why.empty()) {
      std::cerr << "kandro-test-service: " << why << "\n";
      return 1;
    }
  }
  if (!opts.mailDir.empty()) {
    std::error_code ec;
    fs::create_directories(opts.mailDir, ec);
    if (ec) {
      std::cerr << "kandro-test-service: cannot create " << opts.mailDir << ": " << ec.message()
                << "\n";
      return 1;
    }
    ::chmod(opts.mailDir.c_str(), 0700);
    identity.setMailListener([dir = opts.mailDir](const std::string& email,
                                                  const std::string& token,
                                                  const std::string& kind) {
      writeMail(dir, email, mailText(token, kind));
    });
  }
  for (const auto& [name, password] : opts.accounts) {
    if (identity.addAccount(name, password)) {
      std::cout << "account " << name << " made" << std::endl;
    } else if (identity.hasAccount(name)) {
      std::cout << "account " << name << " kept" << std::endl;
    } else if (identity.wasDeleted(name)) {
      // A deleted account's name is never taken again, so the account is
      // not made again; the others still serve.
      std::cerr << "kandro-test-service: account \"" << name
                << "\" was deleted, and its name stays taken: it is not made again\n";
    } else {
      std::cerr << "kandro-test-service: \"" << name << "\" is not a valid user name\n";
      return 2;
    }
  }

  for (const char* mode : {"ws", "h2", "grpc", "quic", "h3"}) {
    const std::string addr = service->addrFor(mode);
    if (!addr.empty()) std::cout << mode << " " << addr << "\n";
  }
  std::cout << "ready" << std::endl;

  // A connection that sends nothing, not even the heartbeat a client sends
  // every ten seconds, for this long has lost its peer (a killed app, a lost
  // network): it ends, and its user is offline since its last activity.
  std::mutex sweepMu;
  std::condition_variable sweepCv;
  bool stopping = false;
  std::thread sweeper([&] {
    std::unique_lock lk(sweepMu);
    while (!sweepCv.wait_for(lk, kSweepEvery, [&] { return stopping; })) {
      lk.unlock();
      service->core().endSilentConnections(kSilenceLimit);
      // Killed, the program ends no connection: the users connected then
      // start again last seen at their activity noted here.
      service->core().noteLiveActivity(kLiveActivityCoarseness);
      lk.lock();
    }
  });

  int sig = 0;
  while (sigwait(&stop, &sig) != 0) {
  }
  {
    std::lock_guard lk(sweepMu);
    stopping = true;
  }
  sweepCv.notify_all();
  sweeper.join();
  // The connections still open end with the program: their users are
  // offline from their last activity on, also for the next start.
  service->core().endSilentConnections(std::chrono::milliseconds(-1));
  service.reset();
  std::cout << "stopped" << std::endl;
  return 0;
}
