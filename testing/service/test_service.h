// The loopback service that integration tests drive real clients against:
// it listens on 127.0.0.1 on ephemeral ports with a self-signed certificate
// made at start, answers the handshake, routes messages and records what it
// saw. A test tool, not part of the product.
//
// Thread safety: every operation may be called from any thread except the
// service's own io thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "testing/service/listener.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/service_core.h"
#include "testing/service/ws_listener.h"

namespace kandro::testing {

class TestService {
 public:
  explicit TestService(ServiceOptions opts);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // "127.0.0.1:<port>" of the WebSocket listener.
  std::string wsAddr() const;
  uint16_t wsPort() const { return ws_->port(); }

  ServiceCore& core() { return core_; }
  WsListener& ws() { return *ws_; }

  // The listener of another transport ("quic", "grpc", "h2", "h3"), or nullptr
  // when this build has none.
  Listener* listener(const std::string& mode) const;
  // Its address, or "" when there is none.
  std::string addrFor(const std::string& mode) const;

 private:
  // The service's certificate and key, shared by every listener.
  PemIdentity identity_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ssl::context tls_;
  ServiceCore core_;
  std::unique_ptr<WsListener> ws_;
  std::map<std::string, std::unique_ptr<Listener>> listeners_;
  std::thread thread_;
};

}  // namespace kandro::testing
