#include "testing/service/test_service.h"

#include <boost/asio/buffer.hpp>

#include <stdexcept>

#include "testing/service/alpn_front.h"

#include "testing/service/grpc_listener.h"
#include "testing/service/h2_listener.h"
#include "testing/service/h3_listener.h"
#include "testing/service/quic_listener.h"
#include "testing/service/self_signed_cert.h"

namespace kandro::testing {

namespace asio = boost::asio;

namespace {

// Runs `make`; a failure to take a fixed port becomes one clear error.
template <typename F>
auto onPort(const char* mode, uint16_t port, F make) {
  try {
    return make();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(mode) + ": cannot listen on 127.0.0.1:" +
                             std::to_string(port) + " (" + e.what() + ")");
  }
}

}  // namespace

TestService::TestService(ServiceOptions opts, ServicePorts ports)
    : identity_(makeSelfSignedIdentity()),
      work_(asio::make_work_guard(io_)),
      tls_(asio::ssl::context::tls_server),
      core_(std::move(opts)) {
  tls_.use_certificate_chain(asio::buffer(identity_.certificatePem));
  tls_.use_private_key(asio::buffer(identity_.privateKeyPem), asio::ssl::context::pem);
  ws_ = std::make_unique<WsListener>(io_, tls_, core_);
  // Listeners of the other transports are added here, one line each.
  listeners_["h2"] = makeH2Listener(identity_, core_);
  listeners_["grpc"] =
      onPort("grpc", ports.grpc, [&] { return makeGrpcListener(identity_, core_, ports.grpc); });
  listeners_["quic"] =
      onPort("quic", ports.quic, [&] { return makeQuicListener(identity_, core_, ports.quic); });
  listeners_["h3"] =
      onPort("h3", ports.h3, [&] { return makeH3Listener(identity_, core_, ports.h3); });
  if (ports.shareWebPort) {
    const std::string h2Addr = listeners_["h2"]->addr();
    const auto h2Port = static_cast<uint16_t>(std::stoi(h2Addr.substr(h2Addr.rfind(':') + 1)));
    webFront_ = onPort("ws and h2", ports.web,
                       [&] { return std::make_unique<AlpnFront>(ports.web, h2Port, ws_->port()); });
  }
  thread_ = std::thread([this] { io_.run(); });
}

TestService::~TestService() {
  webFront_.reset();
  for (auto& [mode, l] : listeners_) l->shutdown();
  ws_->shutdown();
  work_.reset();
  io_.stop();
  thread_.join();
  ws_.reset();
  listeners_.clear();
}

Listener* TestService::listener(const std::string& mode) const {
  auto it = listeners_.find(mode);
  return it == listeners_.end() ? nullptr : it->second.get();
}

std::string TestService::addrFor(const std::string& mode) const {
  if (webFront_ && (mode == "ws" || mode == "h2")) {
    return "127.0.0.1:" + std::to_string(webFront_->port());
  }
  if (mode == "ws") return wsAddr();
  Listener* l = listener(mode);
  return l ? l->addr() : std::string();
}

CallRedirectTarget TestService::callServer(const std::string& host) {
  auto port = [this](const std::string& mode) -> uint16_t {
    const std::string addr = addrFor(mode);
    if (addr.empty()) return 0;
    return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
  };
  CallRedirectTarget t;
  t.host = host;
  t.wsPort = port("ws");
  t.grpcPort = port("grpc");
  t.quicPort = port("quic");
  t.h3Port = port("h3");
  t.addr = host + ":" + std::to_string(t.wsPort);
  t.owner = &core_;
  return t;
}

std::string TestService::wsAddr() const { return "127.0.0.1:" + std::to_string(ws_->port()); }

}  // namespace kandro::testing
