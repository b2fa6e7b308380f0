#include "sdk/transport/ech/test_tls_server.h"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

namespace kandro::transport::testing {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// A P-256 key and a self-signed certificate for "localhost", valid for a day.
void installSelfSigned(SSL_CTX* ctx) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!key || !cert) throw std::runtime_error("test server: key or certificate allocation failed");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0 ||
      SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    throw std::runtime_error("test server: certificate setup failed");
  }
}

}  // namespace

struct TestTlsServer::Impl {
  explicit Impl(Mode mode) : mode(mode) {}

  Mode mode;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  ssl::context tls{ssl::context::tls_server};
  std::vector<std::shared_ptr<void>> live;  // connections kept open (io thread only)

  mutable std::mutex mu;
  mutable std::condition_variable changed;
  int accepted = 0;
  int handshakes = 0;
  std::string serverName;
  std::vector<std::string> alpn;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;  // acceptor closed
      {
        std::lock_guard lock(mu);
        ++accepted;
      }
      changed.notify_all();
      if (mode == Mode::Silent) {
        live.push_back(std::make_shared<tcp::socket>(std::move(socket)));
      } else {
        serve(std::make_shared<ssl::stream<tcp::socket>>(std::move(socket), tls));
      }
      accept();
    });
  }

  void serve(std::shared_ptr<ssl::stream<tcp::socket>> stream) {
    live.push_back(stream);
    stream->async_handshake(ssl::stream_base::server, [this, stream](boost::system::error_code ec) {
      if (ec) return;
      {
        std::lock_guard lock(mu);
        ++handshakes;
      }
      changed.notify_all();
      drain(stream);
    });
  }

  // Reads until the client goes away, so the connection stays open meanwhile.
  void drain(std::shared_ptr<ssl::stream<tcp::socket>> stream) {
    auto buf = std::make_shared<std::array<char, 512>>();
    stream->async_read_some(asio::buffer(*buf),
                            [this, stream, buf](boost::system::error_code ec, size_t) {
                              if (!ec) drain(stream);
                            });
  }

  static int onAlpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                    unsigned int inlen, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    std::vector<std::string> offered;
    for (unsigned int i = 0; i < inlen;) {
      unsigned int len = in[i];
      if (i + 1 + len > inlen) break;
      offered.emplace_back(reinterpret_cast<const char*>(in + i + 1), len);
      i += 1 + len;
    }
    std::lock_guard lock(self->mu);
    self->alpn = offered;
    if (inlen > 0 && in[0] + 1u <= inlen) {
      *out = in + 1;
      *outlen = in[0];
      return SSL_TLSEXT_ERR_OK;
    }
    return SSL_TLSEXT_ERR_NOACK;
  }

  static int onServerName(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard lock(self->mu);
    self->serverName = name ? name : "";
    return SSL_TLSEXT_ERR_OK;
  }
};

TestTlsServer::TestTlsServer(Mode mode) : impl_(std::make_unique<Impl>(mode)) {
  SSL_CTX* ctx = impl_->tls.native_handle();
  installSelfSigned(ctx);
  SSL_CTX_set_alpn_select_cb(ctx, &Impl::onAlpn, impl_.get());
  SSL_CTX_set_tlsext_servername_callback(ctx, &Impl::onServerName);
  SSL_CTX_set_tlsext_servername_arg(ctx, impl_.get());

  tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(local.protocol());
  impl_->acceptor.bind(local);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  thread_ = std::thread([this] { impl_->io.run(); });
}

TestTlsServer::~TestTlsServer() {
  impl_->io.stop();
  thread_.join();
}

int TestTlsServer::accepted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}

bool TestTlsServer::waitAccepted(int n, std::chrono::seconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->accepted >= n; });
}

bool TestTlsServer::waitHandshakes(int n, std::chrono::seconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->handshakes >= n; });
}

std::string TestTlsServer::lastServerName() const {
  std::lock_guard lock(impl_->mu);
  return impl_->serverName;
}

std::vector<std::string> TestTlsServer::lastAlpn() const {
  std::lock_guard lock(impl_->mu);
  return impl_->alpn;
}

uint16_t closedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  uint16_t port = acceptor.local_endpoint().port();
  acceptor.close();
  return port;
}

}  // namespace kandro::transport::testing
