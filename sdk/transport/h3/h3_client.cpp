#include "sdk/transport/h3/h3_client.h"

namespace kandro::transport::h3 {

Result<std::shared_ptr<H3ClientConn>> H3Client::connection(const concurrency::Context& ctx) {
  {
    std::lock_guard lk(mu_);
    if (conn_ && !conn_->isClosed()) return conn_;
  }
  std::lock_guard dial(dialMu_);
  {
    std::lock_guard lk(mu_);
    if (conn_ && !conn_->isClosed()) return conn_;
  }
  auto fresh = dial_(ctx);
  if (!fresh.ok()) return fresh.error();
  std::lock_guard lk(mu_);
  conn_ = *fresh;
  return conn_;
}

Result<HttpResponse> H3Client::roundTrip(const HttpRequest& req, const concurrency::Context& ctx) {
  auto conn = connection(ctx);
  if (!conn.ok()) return conn.error();
  return (*conn)->roundTrip(req, ctx);
}

void H3Client::closeAll() {
  std::shared_ptr<H3ClientConn> conn;
  {
    std::lock_guard lk(mu_);
    conn = std::move(conn_);
  }
  if (conn) conn->close("client shutting down");
}

}  // namespace kandro::transport::h3
