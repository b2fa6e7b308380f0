// The HTTP client that the event-stream transports (HTTP/2, HTTP/3) drive:
// one request, its response head, and a response body read as it streams.
// Each transport brings its own implementation over its own protocol library;
// the event-stream reader and the frame POST only see this interface.
//
// Thread safety: `HttpClient::roundTrip` may be called from several threads at
// once. One thread reads an `HttpBody`; `close` may be called from any thread,
// also while a read waits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/context.h"
#include "internal/errors/result.h"

namespace kandro::transport {

struct HttpHeader {
  std::string name;  // lower case
  std::string value;
};

struct HttpRequest {
  std::string method;
  // "host:port" of the service.
  std::string authority;
  std::string path;
  std::vector<HttpHeader> headers;
  // Sent as the request body; the client copies what it still needs after
  // roundTrip returns.
  std::span<const uint8_t> body;
};

// A streamed response body. Destroying it closes it.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  // Reads at least one byte into `buf` once there is one. 0 means the body
  // ended cleanly. Fails when the stream broke, the body was closed or `ctx`
  // ended (the stream is then abandoned).
  virtual Result<size_t> read(std::span<uint8_t> buf, const concurrency::Context& ctx) = 0;
  // Abandons the rest of the body; a waiting or later read fails.
  virtual void close() = 0;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::unique_ptr<HttpBody> body;

  // The first value of the header `name` (lower case), or "".
  std::string header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request and waits for the response head, at most until `ctx`
  // ends. The body streams afterwards.
  virtual Result<HttpResponse> roundTrip(const HttpRequest& req,
                                         const concurrency::Context& ctx) = 0;
};

// Reads the body to its end or until `limit` bytes are in; the caller closes
// the body when it wants nothing more.
Result<std::vector<uint8_t>> readBody(HttpBody& body, size_t limit,
                                      const concurrency::Context& ctx);

}  // namespace kandro::transport
