#include "testing/service/test_service.h"

#include <boost/asio/buffer.hpp>

#include "testing/service/grpc_listener.h"
#include "testing/service/h2_listener.h"
#include "testing/service/h3_listener.h"
#include "testing/service/quic_listener.h"
#include "testing/service/self_signed_cert.h"

namespace kandro::testing {

namespace asio = boost::asio;

TestService::TestService(ServiceOptions opts)
    : identity_(makeSelfSignedIdentity()),
      work_(asio::make_work_guard(io_)),
      tls_(asio::ssl::context::tls_server),
      core_(std::move(opts)) {
  tls_.use_certificate_chain(asio::buffer(identity_.certificatePem));
  tls_.use_private_key(asio::buffer(identity_.privateKeyPem), asio::ssl::context::pem);
  ws_ = std::make_unique<WsListener>(io_, tls_, core_);
  // Listeners of the other transports are added here, one line each:
  //   listeners_["grpc"] = makeGrpcListener(identity_, core_);
  listeners_["h2"] = makeH2Listener(identity_, core_);
  listeners_["grpc"] = makeGrpcListener(identity_, core_);
  listeners_["quic"] = makeQuicListener(identity_, core_);
  listeners_["h3"] = makeH3Listener(identity_, core_);
  thread_ = std::thread([this] { io_.run(); });
}

TestService::~TestService() {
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
  if (mode == "ws") return wsAddr();
  Listener* l = listener(mode);
  return l ? l->addr() : std::string();
}

std::string TestService::wsAddr() const { return "127.0.0.1:" + std::to_string(ws_->port()); }

}  // namespace kandro::testing
