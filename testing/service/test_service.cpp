#include "testing/service/test_service.h"

#include <boost/asio/buffer.hpp>

#include "testing/service/self_signed_cert.h"

namespace kandro::testing {

namespace asio = boost::asio;

TestService::TestService(ServiceOptions opts)
    : work_(asio::make_work_guard(io_)),
      tls_(asio::ssl::context::tls_server),
      core_(std::move(opts)) {
  PemIdentity id = makeSelfSignedIdentity();
  tls_.use_certificate_chain(asio::buffer(id.certificatePem));
  tls_.use_private_key(asio::buffer(id.privateKeyPem), asio::ssl::context::pem);
  ws_ = std::make_unique<WsListener>(io_, tls_, core_);
  thread_ = std::thread([this] { io_.run(); });
}

TestService::~TestService() {
  ws_->shutdown();
  work_.reset();
  io_.stop();
  thread_.join();
  ws_.reset();
}

std::string TestService::wsAddr() const { return "127.0.0.1:" + std::to_string(ws_->port()); }

}  // namespace kandro::testing
