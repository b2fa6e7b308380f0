// The loopback service that integration tests drive real clients against:
// it listens on 127.0.0.1 on ephemeral ports with a self-signed certificate
// made at start, answers the handshake, routes messages and records what it
// saw. A test tool, not part of the product; run as a local server it may
// take fixed ports instead (ServicePorts).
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

class AlpnFront;

// Fixed ports for a local server; 0 keeps a transport on an ephemeral port.
// With `shareWebPort`, WebSocket and HTTP/2 share one port (`web`), told apart
// by the ALPN their clients offer; the listeners themselves stay on ephemeral
// ports behind it.
struct ServicePorts {
  bool shareWebPort = false;
  uint16_t web = 0;
  uint16_t grpc = 0;
  uint16_t quic = 0;
  uint16_t h3 = 0;
};

class TestService {
 public:
  // Throws std::runtime_error naming the transport and port when a fixed
  // port cannot be taken.
  explicit TestService(ServiceOptions opts, ServicePorts ports = {});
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
  // The address its clients dial ("ws" included), or "" when there is none.
  std::string addrFor(const std::string& mode) const;
  // This instance as the owner of redirected calls, named by `host` (which
  // need not lead here) with its own ports.
  CallRedirectTarget callServer(const std::string& host = "127.0.0.1");

 private:
  // The service's certificate and key, shared by every listener.
  PemIdentity identity_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ssl::context tls_;
  ServiceCore core_;
  std::unique_ptr<WsListener> ws_;
  std::map<std::string, std::unique_ptr<Listener>> listeners_;
  std::unique_ptr<AlpnFront> webFront_;  // only with a fixed web port
  std::thread thread_;
};

}  // namespace kandro::testing
