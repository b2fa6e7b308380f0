// kandro-dev-sign-in: signs a local app instance in to the local server, for
// `./run.sh`. Logs in with a password over the identity protocol and stores
// the session (id and refresh token) where the app's owner-only file store
// keeps it, so that the app resumes it at start. Usage:
//
//   kandro-dev-sign-in --server HOST:PORT --user NAME --keychain FILE
//                      [--device-label LABEL] < password
//
// The session is labelled as the app labels its own sign-ins, with the host
// name, unless --device-label names it otherwise (two instances on one host
// told apart in the account's device list).
// The password is the first line of standard input. Nothing is asked when the
// file already holds a session for NAME. Other items of the file are kept; a
// file that does not parse is left alone (exit status 1).
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/client/identity_client.h"
#include "testing/service/atomic_file.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The app's keychain service for stored sessions.
constexpr const char* kSessionService = "org.kandro.session";

std::string base64(const std::string& in) {
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "Linux";
  return name;
}

int fail(const std::string& why) {
  std::cerr << "kandro-dev-sign-in: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string server, user, keychain, label;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--server") {
      server = argv[i + 1];
    } else if (arg == "--user") {
      user = argv[i + 1];
    } else if (arg == "--keychain") {
      keychain = argv[i + 1];
    } else if (arg == "--device-label") {
      label = argv[i + 1];
    }
  }
  if (server.empty() || user.empty() || keychain.empty() || (argc != 7 && argc != 9)) {
    std::cerr << "usage: kandro-dev-sign-in --server HOST:PORT --user NAME --keychain FILE"
                 " [--device-label LABEL] < password\n";
    return 2;
  }
  if (label.empty()) label = hostName();

  json items = json::object();
  if (fs::exists(keychain)) {
    std::ifstream in(keychain, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    items = kandro::json::parse(all.str()).value_or(json());
    if (!items.is_object()) return fail(keychain + " is not a keychain file; left as it is");
  }
  if (items.contains(kSessionService) && items[kSessionService].is_object() &&
      items[kSessionService].contains(user)) {
    return 0;
  }

  std::string password;
  std::getline(std::cin, password);
  kandro::client::SetLanguage("");
  kandro::client::IdentityDialer d = kandro::client::defaultIdentityDialer();
  d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
  auto id = kandro::client::dialIdentityWith(
      {kandro::client::WithIdentityAddr(server), kandro::client::WithIdentityMode("ws"),
       kandro::client::WithIdentityInsecure(), kandro::client::WithIdentityTimeout(20s)},
      d);
  if (!id.ok()) return fail("cannot reach " + server + ": " + id.error().message());
  auto login = (*id)->Login(user, password, label);
  (void)(*id)->Close();
  if (!login.err.ok()) return fail("cannot sign in as " + user + ": " + login.err.message());

  const json record = {{"sessionID", login.record.SessionID},
                       {"refreshToken", login.record.RefreshToken}};
  if (!items.contains(kSessionService) || !items[kSessionService].is_object()) {
    items[kSessionService] = json::object();
  }
  items[kSessionService][user] = base64(record.dump());
  std::error_code ec;
  const fs::path folder = fs::path(keychain).parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, ec);
  }
  if (std::string why = kandro::testing::writeFileAtomically(keychain, items.dump());
      !why.empty()) {
    return fail(why);
  }
  return 0;
}
