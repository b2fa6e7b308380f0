// libFuzzer target over the app shell's readers of outside bytes: the
// provisioning-profile reader, the access-token claim reader, the stored
// session record and the stored counter text. None may crash, hang or read out
// of bounds; a counter that parses must print back to the same value.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/client/shell_decoders_fuzz -max_total_time=60 app/client/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QString>

#include "app/client/session_store.h"
#include "app/platform/keychain_strings.h"
#include "app/platform/push_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kandro::app;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  (void)apsEnvironmentFor(bytes);
  (void)userIDFromAccessToken(QString::fromUtf8(bytes));

  auto mem = std::make_shared<MemoryKeychainStore>();
  (void)mem->write(SessionStore::kService, "user", bytes);
  SessionStore store(
      mem, [] { return std::unique_ptr<QSettings>(); }, [] { return QString("1"); });
  (void)store.credentials("user");
  (void)store.loadAccess("user");
  (void)store.load();

  (void)mem->write(KeychainStrings::kCmdSeqService, "user", bytes);
  KeychainStrings strings(mem);
  if (auto value = strings.readCmdSeq("user")) {
    if (KeychainStrings::parseCounter(QString::number(*value)) != value) {
      std::abort();
    }
  }
  return 0;
}
