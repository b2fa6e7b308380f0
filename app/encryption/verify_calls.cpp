#include "app/encryption/verify_calls.h"

#include <utility>

#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"

namespace kandro::encryption {
namespace {

class ClientVerifyCalls : public VerifyCalls {
 public:
  explicit ClientVerifyCalls(std::shared_ptr<app::KandroClient> client)
      : client_(std::move(client)) {}

  std::optional<std::string> start(const QString& peer) override {
    return client_->e2ee().verifyStart(peer);
  }
  bool accept(const QString& peer, const QString& runId) override {
    return client_->e2ee().verifyAccept(peer, runId);
  }
  bool confirm(const QString& peer, const QString& runId, bool match) override {
    return client_->e2ee().verifyConfirm(peer, runId, match);
  }
  bool peerVerified(const QString& peer) override { return client_->e2ee().peerVerified(peer); }

 private:
  std::shared_ptr<app::KandroClient> client_;
};

}  // namespace

std::shared_ptr<VerifyCalls> clientVerifyCalls(const app::E2EEStatus& status) {
  std::shared_ptr<app::KandroClient> c = status.client();
  if (!c || c->handle() == 0) return nullptr;
  return std::make_shared<ClientVerifyCalls>(std::move(c));
}

}  // namespace kandro::encryption
