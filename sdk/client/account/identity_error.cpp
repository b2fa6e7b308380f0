#include "sdk/client/account/identity_error.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/labels.h"

namespace kandro::client {

std::string IdentityError::message() const {
  if (RetryAfter > 0) return fmt::format("identity: {} (retry after {}s)", Code, RetryAfter);
  return "identity: " + Code;
}

Error makeIdentityError(std::string code, int64_t retryAfter, bool wipe) {
  return Error(std::make_shared<const IdentityError>(std::move(code), retryAfter, wipe));
}

namespace {

// Replaced as a whole, so readers never see a half-written text.
std::mutex languageMu;
std::shared_ptr<const std::string> languageText;  // guarded by languageMu

}  // namespace

void SetLanguage(std::string lang) {
  auto next = std::make_shared<const std::string>(std::move(lang));
  std::lock_guard lk(languageMu);
  languageText = std::move(next);
}

std::string identityLanguage() {
  std::lock_guard lk(languageMu);
  return languageText ? *languageText : std::string();
}

std::string deviceCommitOf(std::string_view secret) {
  if (secret.empty()) return {};
  auto digest =
      e2ee::sha256({std::span(reinterpret_cast<const uint8_t*>(secret.data()), secret.size())});
  std::string out;
  out.reserve(64);
  for (uint8_t b : digest) fmt::format_to(std::back_inserter(out), "{:02x}", b);
  return out;
}

Result<std::string> codewordProofOf(std::string_view codeword, std::string_view username) {
  auto key = e2ee::codewordKDF(e2ee::labels::kCodewordProof, codeword, username);
  if (!key.ok()) return errors::wrap(key.error(), "identity: codeword proof");
  return e2ee::base64UrlEncode(key->span());
}

}  // namespace kandro::client
