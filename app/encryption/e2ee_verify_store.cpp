#include "app/encryption/e2ee_verify_store.h"

#include <memory>
#include <string>

#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"

namespace kandro::encryption {

E2EEVerifyStore& E2EEVerifyStore::shared() {
  static E2EEVerifyStore* store = new E2EEVerifyStore();  // lives for the process
  return *store;
}

std::optional<SafetyCode> E2EEVerifyStore::safetyCode(const QString& peer) const {
  std::shared_ptr<app::KandroClient> client = app::E2EEStatus::shared().client();
  if (!client || client->handle() == 0) return std::nullopt;
  const std::optional<std::string> digits = client->e2eeSafetyCode(peer);
  if (!digits) return std::nullopt;
  // The client may have closed between the two calls.
  if (client->handle() == 0) return std::nullopt;
  const std::optional<std::string> board = client->e2eeSafetyBoard(peer);
  if (!board) return std::nullopt;
  return SafetyCode::parse(*digits, *board);
}

}  // namespace kandro::encryption
