// What identity requests share besides the connection: the error a service
// reply carries, the process-wide request language, and the codeword proof.
//
// Thread safety: IdentityError is an immutable value; SetLanguage and
// identityLanguage may run on any thread at any time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/errors/result.h"

namespace kandro::client {

// The error an identity operation returns when the service's reply carries an
// error code. Find it with errors::as<IdentityError>(err).
class IdentityError final : public ErrorValue {
 public:
  IdentityError(std::string code, int64_t retryAfter, bool wipe)
      : Code(std::move(code)), RetryAfter(retryAfter), Wipe(wipe) {}

  // "identity: <code>", or "identity: <code> (retry after <n>s)".
  std::string message() const override;

  const std::string Code;
  const int64_t RetryAfter;  // seconds; 0 when not given
  const bool Wipe;
};

Error makeIdentityError(std::string code, int64_t retryAfter = 0, bool wipe = false);

// The language every identity request with a `lang` field carries; empty until
// first set, and then left out of the requests.
void SetLanguage(std::string lang);
std::string identityLanguage();

// Lower-case hexadecimal SHA-256 of `secret` exactly as given (64 characters);
// empty for an empty secret.
std::string deviceCommitOf(std::string_view secret);

// The codeword proof of (codeword, user name): the codeword-proof key as
// unpadded base64url text (43 characters). Slow (a memory-hard derivation).
Result<std::string> codewordProofOf(std::string_view codeword, std::string_view username);

}  // namespace kandro::client
