// Where transports get the access token: read it when a request or stream
// starts, and ask for a new one after the service refused it.
#pragma once

#include <memory>
#include <string>

#include "internal/errors/result.h"

namespace kandro::transport {

// Thread safety: implementations are called from several transport tasks at
// once and must be safe for that.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // A new access token, or an error when none can be had.
  virtual Result<std::string> Refresh() = 0;
  // The current access token; may be empty.
  virtual std::string Token() = 0;
};

// One fixed token. It cannot be renewed, so Refresh always reports the token
// as rejected. Immutable, safe from any thread.
class StaticToken final : public TokenSource {
 public:
  explicit StaticToken(std::string token) : token_(std::move(token)) {}
  Result<std::string> Refresh() override;
  std::string Token() override { return token_; }

 private:
  const std::string token_;
};

}  // namespace kandro::transport
