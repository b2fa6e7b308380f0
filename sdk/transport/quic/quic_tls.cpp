#include "sdk/transport/quic/quic_tls.h"

#include <mutex>

#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "sdk/transport/net_errors.h"

namespace kandro::transport::quic {
namespace {

// TLS 1.3 only, without the middlebox compatibility mode that QUIC forbids.
constexpr const char* kPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

Credentials wrap(gnutls_certificate_credentials_t c) {
  return Credentials(
      c, [](gnutls_certificate_credentials_t p) { gnutls_certificate_free_credentials(p); });
}

kandro::Error tlsError(const char* what, int rv) {
  return errors::format("tls: {}: {}", what, gnutls_strerror(rv));
}

bool isIpLiteral(const std::string& name) {
  return name.find_first_not_of("0123456789.") == std::string::npos ||
         name.find(':') != std::string::npos;
}

Status setAlpn(gnutls_session_t s, const std::vector<std::string>& protos, unsigned flags) {
  if (protos.empty()) return okStatus();
  std::vector<gnutls_datum_t> list;
  for (const std::string& p : protos) {
    if (p.empty() || p.size() > 255) return errors::make("tls: invalid application protocol");
    list.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(p.data())),
                    static_cast<unsigned>(p.size())});
  }
  int rv = gnutls_alpn_set_protocols(s, list.data(), static_cast<unsigned>(list.size()), flags);
  if (rv != 0) return tlsError("cannot set the application protocols", rv);
  return okStatus();
}

}  // namespace

Result<Credentials> clientCredentials(bool verify) {
  static std::mutex mu;
  static Credentials trusted;
  if (verify) {
    std::lock_guard lk(mu);
    if (trusted) return trusted;
  }
  gnutls_certificate_credentials_t c = nullptr;
  int rv = gnutls_certificate_allocate_credentials(&c);
  if (rv != 0) return tlsError("cannot allocate credentials", rv);
  Credentials creds = wrap(c);
  if (!verify) return creds;
  rv = gnutls_certificate_set_x509_system_trust(c);
  if (rv < 0) return tlsError("cannot load the system's trusted authorities", rv);
  std::lock_guard lk(mu);
  if (!trusted) trusted = creds;
  return trusted;
}

Result<Credentials> serverCredentials(const std::string& certPem, const std::string& keyPem) {
  gnutls_certificate_credentials_t c = nullptr;
  int rv = gnutls_certificate_allocate_credentials(&c);
  if (rv != 0) return tlsError("cannot allocate credentials", rv);
  Credentials creds = wrap(c);
  gnutls_datum_t cert{reinterpret_cast<unsigned char*>(const_cast<char*>(certPem.data())),
                      static_cast<unsigned>(certPem.size())};
  gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(keyPem.data())),
                     static_cast<unsigned>(keyPem.size())};
  rv = gnutls_certificate_set_x509_key_mem(c, &cert, &key, GNUTLS_X509_FMT_PEM);
  if (rv < 0) return tlsError("cannot load the certificate and key", rv);
  return creds;
}

Result<Session> clientSession(const Credentials& creds, const TlsSettings& settings,
                              const std::string& host) {
  gnutls_session_t raw = nullptr;
  int rv = gnutls_init(&raw, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv != 0) return tlsError("cannot make a session", rv);
  Session s(raw);
  if (ngtcp2_crypto_gnutls_configure_client_session(raw) != 0) {
    return errors::make("tls: cannot prepare the session for QUIC");
  }
  if ((rv = gnutls_priority_set_direct(raw, kPriority, nullptr)) != 0) {
    return tlsError("cannot set the priorities", rv);
  }
  if ((rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, creds.get())) != 0) {
    return tlsError("cannot set the credentials", rv);
  }
  const std::string& name = settings.ServerName.empty() ? host : settings.ServerName;
  if (!isIpLiteral(name) &&
      (rv = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, name.data(), name.size())) != 0) {
    return tlsError("cannot set the server name", rv);
  }
  if (!settings.InsecureSkipVerify) {
    // Checks the chain against the trust store and the name against the
    // certificate during the handshake; a failure ends the handshake.
    gnutls_session_set_verify_cert(raw, name.c_str(), 0);
  }
  if (Status st = setAlpn(raw, settings.NextProtos, 0); !st.ok()) return st;
  return s;
}

Result<Session> serverSession(const Credentials& creds, const std::vector<std::string>& alpn) {
  gnutls_session_t raw = nullptr;
  int rv = gnutls_init(&raw, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv != 0) return tlsError("cannot make a session", rv);
  Session s(raw);
  if (ngtcp2_crypto_gnutls_configure_server_session(raw) != 0) {
    return errors::make("tls: cannot prepare the session for QUIC");
  }
  if ((rv = gnutls_priority_set_direct(raw, kPriority, nullptr)) != 0) {
    return tlsError("cannot set the priorities", rv);
  }
  if ((rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, creds.get())) != 0) {
    return tlsError("cannot set the credentials", rv);
  }
  if (Status st = setAlpn(raw, alpn, GNUTLS_ALPN_MANDATORY); !st.ok()) return st;
  return s;
}

kandro::Error certificateFailure(gnutls_session_t session) {
  unsigned status = gnutls_session_get_verify_cert_status(session);
  if (status == 0) return {};
  using Kind = CertificateError::Kind;
  Kind kind = Kind::Verification;
  if (status & GNUTLS_CERT_SIGNER_NOT_FOUND) {
    kind = Kind::UnknownAuthority;
  } else if (status & GNUTLS_CERT_UNEXPECTED_OWNER) {
    kind = Kind::Hostname;
  } else if (status & (GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED | GNUTLS_CERT_REVOKED |
                       GNUTLS_CERT_SIGNER_NOT_CA | GNUTLS_CERT_INSECURE_ALGORITHM)) {
    kind = Kind::Invalid;
  }
  gnutls_datum_t text{};
  std::string detail;
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
    detail.assign(reinterpret_cast<const char*>(text.data), text.size);
    gnutls_free(text.data);
  }
  return kandro::Error(std::make_shared<CertificateError>(kind, detail));
}

}  // namespace kandro::transport::quic
