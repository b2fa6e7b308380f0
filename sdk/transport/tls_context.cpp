#include "sdk/transport/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <boost/asio/ssl/error.hpp>

#include "sdk/transport/net_errors.h"

namespace kandro::transport {

namespace ssl = boost::asio::ssl;

Result<std::shared_ptr<ssl::context>> makeClientTlsContext(const TlsSettings& s) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  int minVersion = s.MinVersion >= kTLS13 ? TLS1_3_VERSION : TLS1_2_VERSION;
  if (SSL_CTX_set_min_proto_version(native, minVersion) != 1) {
    return errors::make("tls: cannot set the minimum protocol version");
  }
  if (s.InsecureSkipVerify) {
    ctx->set_verify_mode(ssl::verify_none);
  } else {
    boost::system::error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec)
      return errors::format("tls: cannot load the system's trusted authorities: {}", ec.message());
    ctx->set_verify_mode(ssl::verify_peer);
  }
  return ctx;
}

Status prepareClientSsl(ssl_st* ssl, const TlsSettings& s, const std::string& host) {
  const std::string& name = s.ServerName.empty() ? host : s.ServerName;
  // SNI carries host names only, never IP literals.
  bool isIp = name.find_first_not_of("0123456789.") == std::string::npos ||
              name.find(':') != std::string::npos;
  if (!isIp && SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) {
    return errors::make("tls: cannot set the server name");
  }
  if (!s.InsecureSkipVerify) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    int ok = isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                  : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    if (ok != 1) return errors::make("tls: cannot set the name to verify");
  }
  if (!s.NextProtos.empty()) {
    std::string wire;
    for (const std::string& p : s.NextProtos) {
      if (p.empty() || p.size() > 255) return errors::make("tls: invalid application protocol");
      wire.push_back(static_cast<char>(p.size()));
      wire += p;
    }
    if (SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(wire.data()),
                            static_cast<unsigned>(wire.size())) != 0) {
      return errors::make("tls: cannot set the application protocols");
    }
  }
  return okStatus();
}

kandro::Error handshakeError(ssl_st* ssl, const boost::system::error_code& ec,
                             const std::string& addr) {
  long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
  if (verify != X509_V_OK) {
    using Kind = CertificateError::Kind;
    Kind kind = Kind::Verification;
    switch (verify) {
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        kind = Kind::UnknownAuthority;
        break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        kind = Kind::Hostname;
        break;
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID:
      case X509_V_ERR_INVALID_CA:
      case X509_V_ERR_INVALID_PURPOSE:
      case X509_V_ERR_CERT_REVOKED:
        kind = Kind::Invalid;
        break;
      default:
        break;
    }
    return kandro::Error(
        std::make_shared<CertificateError>(kind, X509_verify_cert_error_string(verify)));
  }
  if (ec.category() == boost::asio::error::get_ssl_category()) {
    char buf[256];
    ERR_error_string_n(static_cast<unsigned long>(ec.value()), buf, sizeof buf);
    return kandro::Error(std::make_shared<NetOpError>(
        "remote error", "", "", errors::format("tls: {}", ec.message()), false));
  }
  return netError("read", "tcp", addr, ec);
}

}  // namespace kandro::transport
