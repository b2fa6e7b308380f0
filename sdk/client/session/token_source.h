// ClientTokenSource: the client's one holder of the access token. It starts with the
// token the client was created with and asks the app's provider for a new one
// when the cached token is close to expiry (Fresh) or was rejected (Refresh).
// Refreshes are single-flight: callers that asked about the same token share
// one provider call and its result.
//
// Thread safety: every operation may be called from any thread. Token and the
// non-refreshing path of Fresh never block; provider calls are serialised.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "sdk/transport/token_source.h"

namespace kandro::client {

struct ProvidedToken {
  std::string token;
  // Remaining lifetime of the token.
  std::chrono::nanoseconds lifetime{0};
};

// Supplied by the app: a new token and its lifetime, or an error.
using TokenProvider = std::function<Result<ProvidedToken>()>;

KANDRO_SENTINEL inline const Error ErrNoTokenProvider = errors::sentinel("no token provider");

class ClientTokenSource final : public transport::TokenSource {
 public:
  ClientTokenSource(std::string initial, concurrency::Clock& clock);

  // Installs the provider; nullptr removes it. The cached token stays.
  void setProvider(TokenProvider provider);

  std::string Token() override;
  // A token fit for a new authentication: refreshed first when a provider is
  // installed and the known expiry is within sdk.client.token_refresh_margin
  // (120 s). Never fails: on a failed refresh the cached token comes back.
  std::string Fresh();
  // Forces a refresh of the token cached now.
  Result<std::string> Refresh() override;

  uint64_t generation() const;
  // Callers waiting for a refresh in progress (for tests).
  int waitingForRefresh() const { return waiting_.load(); }

 private:
  struct TokenState {
    std::string token;
    int64_t validUntilUnixNanos = 0;  // 0: unknown expiry
    uint64_t gen = 0;
  };

  Result<std::string> refresh(uint64_t gen);
  std::shared_ptr<const TokenState> current() const;
  std::shared_ptr<const TokenProvider> provider() const;

  concurrency::Clock& clock_;
  mutable std::mutex stateMu_;  // guards the two references below (swaps only)
  std::shared_ptr<const TokenState> cur_;
  std::shared_ptr<const TokenProvider> provider_;
  std::mutex flight_;
  std::atomic<int> waiting_{0};
};

}  // namespace kandro::client
