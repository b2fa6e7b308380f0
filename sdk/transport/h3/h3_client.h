// The POST client of the HTTP/3 transport: an HttpClient over one pooled
// HTTP/3 connection, dialled through the transport's dial hook when there is
// none (or the last one ended) and kept for later requests.
//
// Thread safety: roundTrip may be called from several threads at once; one
// dial runs at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/h3/h3_client_conn.h"

namespace kandro::transport::h3 {

using DialHook =
    std::function<Result<std::shared_ptr<H3ClientConn>>(const concurrency::Context& ctx)>;

class H3Client final : public HttpClient {
 public:
  explicit H3Client(DialHook dial) : dial_(std::move(dial)) {}
  ~H3Client() override { closeAll(); }

  Result<HttpResponse> roundTrip(const HttpRequest& req, const concurrency::Context& ctx) override;
  // Closes the pooled connection.
  void closeAll();

 private:
  Result<std::shared_ptr<H3ClientConn>> connection(const concurrency::Context& ctx);

  DialHook dial_;
  std::mutex dialMu_;  // held across a dial, so that concurrent POSTs share it
  std::mutex mu_;
  std::shared_ptr<H3ClientConn> conn_;  // guarded by mu_
};

}  // namespace kandro::transport::h3
