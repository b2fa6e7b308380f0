// The service core's side of the identity service: bootstrap connections
// (checked byte for byte) and the routing of identity frames.
#include <algorithm>

#include "testing/service/service_core.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

namespace {

constexpr uint16_t kHello = 8, kAuth = 9, kRoute = 11, kError = 12;
constexpr uint16_t kIdentityFirst = 256, kIdentityLast = 290;
constexpr std::string_view kBootstrapHello = R"({"version":1,"features":["identity"]})";
constexpr std::string_view kBootstrapAuth = R"({"mode":"bootstrap"})";

std::vector<uint8_t> refusal(uint16_t original, std::string_view message) {
  return encodeFrame(kError, 0, 0,
                     R"({"message":")" + std::string(message) + R"(","original_type":)" +
                         std::to_string(original) + "}");
}

}  // namespace

void ServiceCore::wireIdentity() {
  identity_ = std::make_unique<IdentityService>();
  // Called with mu_ held (from onMessage).
  identity_->grantToken = [this](const std::string& token, const std::string& user) {
    opts_.tokens[token] = user;
  };
  identity_->revokeToken = [this](const std::string& token) { opts_.tokens.erase(token); };
  // Called with mu_ held: a session that ends takes its connections along.
  identity_->endConnections = [this](const std::vector<std::string>& tokens) {
    const int64_t now = nowMillis();
    for (auto& r : records_) {
      if (!r.closed && !r.token.empty() &&
          std::find(tokens.begin(), tokens.end(), r.token) != tokens.end()) {
        endConnectionLocked(r, now);
      }
    }
  };
  // Called with mu_ and the identity service's lock held: the rest of the
  // deletion waits until the identity service is done.
  identity_->accountDeleted = [this](const std::string& user) { deletedAccounts_.push_back(user); };
}

void ServiceCore::endIdentitySessions(const std::string& user, bool erase) {
  {
    // The ended tokens leave opts_.tokens, which mu_ guards.
    std::lock_guard lk(mu_);
    identity_->endSessionsOf(user, erase);
  }
  cutEnded();
}

bool ServiceCore::handleIdentityFrame(ConnectionRecord& r, uint16_t type,
                                      const std::string& payload,
                                      std::vector<std::vector<uint8_t>>& replies) {
  if (type == kAuth) {
    if (payload.find("\"bootstrap\"") == std::string::npos) return false;
    // The whole handshake must be exactly HELLO then AUTH, byte for byte.
    const auto& fr = r.frames;
    const bool exact = fr.size() == 2 && fr[0].type == kHello && fr[0].payload == kBootstrapHello &&
                       fr[0].flags == 0 && fr[0].streamId == 0 && payload == kBootstrapAuth &&
                       fr[1].flags == 0 && fr[1].streamId == 0;
    if (!exact) {
      replies.push_back(refusal(kAuth, "bootstrap handshake mismatch"));
      return true;
    }
    r.bootstrap = true;
    replies.push_back(encodeFrame(kRoute, 0, 0, "{}"));
    return true;
  }
  if (type < kIdentityFirst || type > kIdentityLast) return false;
  std::optional<IdentityService::Reply> answer;
  if (r.bootstrap) {
    answer = identity_->handleBootstrap(type, payload);
  } else if (!r.user.empty()) {
    answer = identity_->handleAccount(r.user, r.token, type, payload);
  } else {
    answer = IdentityService::Reply{
        kError, R"({"message":"not authenticated","original_type":)" + std::to_string(type) + "}"};
  }
  if (answer) replies.push_back(encodeFrame(answer->type, 0, 0, answer->payload));
  return true;
}

}  // namespace kandro::testing
