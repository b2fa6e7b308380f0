#include "sdk/transport/h2/h2_client.h"

#include "sdk/transport/net_errors.h"

namespace kandro::transport::h2 {

Result<std::shared_ptr<H2Connection>> H2Client::connection(
    const std::shared_ptr<H2Connection>& stale) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return ErrNetClosing;
    if (conn_ && conn_ != stale && conn_->usable()) return conn_;
  }
  std::lock_guard dl(dialMu_);
  {
    // Another request may have dialled while this one waited.
    std::lock_guard lk(mu_);
    if (closed_) return ErrNetClosing;
    if (conn_ && conn_ != stale && conn_->usable()) return conn_;
  }
  auto fresh = dial_();
  if (!fresh.ok()) return fresh.error();
  std::shared_ptr<H2Connection> old;
  {
    std::lock_guard lk(mu_);
    if (closed_) {
      (*fresh)->close();
      return ErrNetClosing;
    }
    old = std::exchange(conn_, *fresh);
  }
  if (old) old->close();
  return *fresh;
}

Result<HttpResponse> H2Client::roundTrip(const HttpRequest& req, const concurrency::Context& ctx) {
  std::shared_ptr<H2Connection> stale;
  // A request refused because its connection went away before it was sent
  // gets one more try on a new connection.
  for (int attempt = 0;; ++attempt) {
    auto conn = connection(stale);
    if (!conn.ok()) return conn.error();
    auto resp = (*conn)->roundTrip(req, ctx);
    if (resp.ok() || attempt > 0 || !errors::is(resp.error(), ErrConnUnusable)) return resp;
    stale = *conn;
  }
}

void H2Client::closeAll() {
  std::shared_ptr<H2Connection> old;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    old = std::move(conn_);
  }
  if (old) old->close();
}

}  // namespace kandro::transport::h2
