#include "sdk/client/session/token_source.h"

#include "internal/config/config.h"

namespace kandro::client {

ClientTokenSource::ClientTokenSource(std::string initial, concurrency::Clock& clock)
    : clock_(clock), cur_(std::make_shared<TokenState>(TokenState{std::move(initial), 0, 0})) {}

std::shared_ptr<const ClientTokenSource::TokenState> ClientTokenSource::current() const {
  std::lock_guard lk(stateMu_);
  return cur_;
}

std::shared_ptr<const TokenProvider> ClientTokenSource::provider() const {
  std::lock_guard lk(stateMu_);
  return provider_;
}

void ClientTokenSource::setProvider(TokenProvider p) {
  std::lock_guard lk(stateMu_);
  provider_ = p ? std::make_shared<const TokenProvider>(std::move(p)) : nullptr;
}

uint64_t ClientTokenSource::generation() const { return current()->gen; }

std::string ClientTokenSource::Token() { return current()->token; }

std::string ClientTokenSource::Fresh() {
  auto s = current();
  if (!provider()) return s->token;
  if (s->validUntilUnixNanos == 0) return s->token;
  auto margin = config::GetDuration("sdk.client.token_refresh_margin", std::chrono::seconds(120));
  int64_t left = s->validUntilUnixNanos - clock_.unixNanos();
  if (left > margin.count()) return s->token;
  auto r = refresh(s->gen);
  return r.ok() ? *r : s->token;
}

Result<std::string> ClientTokenSource::Refresh() { return refresh(current()->gen); }

Result<std::string> ClientTokenSource::refresh(uint64_t gen) {
  auto p = provider();
  if (!p) return ErrNoTokenProvider;
  waiting_.fetch_add(1);
  std::lock_guard flight(flight_);
  waiting_.fetch_sub(1);
  auto c = current();
  // Someone refreshed while we waited: share their result.
  if (c->gen != gen) return c->token;
  Result<ProvidedToken> answer = (*p)();
  if (!answer.ok()) return errors::wrap(answer.error(), "token provider");
  if (answer->token.empty()) return errors::make("token provider: empty token");
  auto next = std::make_shared<TokenState>(
      TokenState{answer->token, clock_.unixNanos() + answer->lifetime.count(), gen + 1});
  {
    std::lock_guard lk(stateMu_);
    cur_ = next;
  }
  return next->token;
}

}  // namespace kandro::client
