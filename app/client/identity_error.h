// The error of an identity exchange (sign-in, refresh, ...), as the refresher
// and the connection code see it.
//
// It travels inside a kandro::Error; find it with
// `errors::as<IdentityError>(err)` and branch on `kind`.
//
// Thread safety: an immutable value, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/errors/error.h"

namespace kandro::app {

class IdentityError : public ErrorValue {
 public:
  enum class Kind {
    dialFailed,   // could not reach the identity service; `text` says why
    server,       // the service answered with an error `code`
    badResponse,  // the answer was missing or malformed
  };

  static Error dialFailed(std::string text);
  static Error server(std::string code, std::optional<int64_t> retryAfter = std::nullopt);
  static Error badResponse();

  std::string message() const override;

  Kind kind = Kind::badResponse;
  std::string text;
  std::string code;
  std::optional<int64_t> retryAfter;
};

// The code the refresher fails with when no session is stored for the user.
inline constexpr const char* kSessionRevokedCode = "session_revoked";

}  // namespace kandro::app
