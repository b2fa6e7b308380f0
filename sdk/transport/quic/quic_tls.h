// GnuTLS sessions for QUIC handshakes (client and server side), set up for the
// ngtcp2 crypto helper, and the mapping of a failed certificate check to the
// transport's certificate error.
//
// Encrypted Client Hello: GnuTLS 3.7 cannot send it, so a configuration list
// in the settings is accepted and not sent; the handshake runs without it.
//
// Thread safety: credentials are immutable once made and may be shared by
// sessions on any thread; a session belongs to one connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gnutls/gnutls.h>

#include "internal/errors/result.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport::quic {

using Credentials = std::shared_ptr<gnutls_certificate_credentials_st>;

struct SessionDeleter {
  void operator()(gnutls_session_int* s) const noexcept { gnutls_deinit(s); }
};
using Session = std::unique_ptr<gnutls_session_int, SessionDeleter>;

// Client credentials: the system trust store when `verify`, none otherwise.
// The trusted set is loaded once per process and shared.
Result<Credentials> clientCredentials(bool verify);

// Server credentials from a PEM certificate chain and private key.
Result<Credentials> serverCredentials(const std::string& certPem, const std::string& keyPem);

// A TLS 1.3 client session for QUIC: server name (SNI unless an IP literal;
// the host is checked against the certificate unless InsecureSkipVerify),
// ALPN from NextProtos. `host` is used when the settings name no server.
Result<Session> clientSession(const Credentials& creds, const TlsSettings& settings,
                              const std::string& host);

// A TLS 1.3 server session for QUIC that requires one of `alpn`.
Result<Session> serverSession(const Credentials& creds, const std::vector<std::string>& alpn);

// After a failed handshake: a CertificateError when the server's certificate
// did not verify, otherwise an empty (success) value.
kandro::Error certificateFailure(gnutls_session_t session);

}  // namespace kandro::transport::quic
