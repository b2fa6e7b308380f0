// H2Client: the one HTTP client of an HTTP/2 transport. The event stream and
// every POST share one connection; a connection that broke or was closed by
// the service is replaced by a new dial on the next request.
//
// Thread safety: every operation may be called from any thread. Dials are
// serialised, so concurrent requests after a loss share the new connection.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "internal/errors/result.h"
#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/h2/h2_connection.h"

namespace kandro::transport::h2 {

class H2Client final : public HttpClient {
 public:
  using Dialer = std::function<Result<std::shared_ptr<H2Connection>>()>;

  explicit H2Client(Dialer dial) : dial_(std::move(dial)) {}
  ~H2Client() override { closeAll(); }

  Result<HttpResponse> roundTrip(const HttpRequest& req, const concurrency::Context& ctx) override;

  // Closes the current connection and refuses to dial again.
  void closeAll();

 private:
  Result<std::shared_ptr<H2Connection>> connection(const std::shared_ptr<H2Connection>& stale);

  Dialer dial_;
  std::mutex dialMu_;  // held while dialling
  std::mutex mu_;
  std::shared_ptr<H2Connection> conn_;  // guarded by mu_
  bool closed_ = false;                 // guarded by mu_
};

}  // namespace kandro::transport::h2
