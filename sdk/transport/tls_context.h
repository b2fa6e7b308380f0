// Builds the OpenSSL context of one client handshake from TlsSettings, and
// turns the outcome of a failed handshake into the transport error types
// (certificate failures become CertificateError).
#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include "internal/errors/result.h"
#include "sdk/transport/tls_settings.h"

struct ssl_st;

namespace kandro::transport {

// A client context: TLS 1.2 or the settings' minimum, the system's trusted
// authorities, and peer verification unless InsecureSkipVerify. Host-name
// checking is installed per connection by prepareClientSsl.
Result<std::shared_ptr<boost::asio::ssl::context>> makeClientTlsContext(const TlsSettings& s);

// Sets SNI, the host-name check and ALPN on one connection's SSL object.
// `host` is used when the settings name no server.
Status prepareClientSsl(ssl_st* ssl, const TlsSettings& s, const std::string& host);

// The error of a failed TLS handshake: a CertificateError when verification
// failed, otherwise a read error over the connection (op "read").
kandro::Error handshakeError(ssl_st* ssl, const boost::system::error_code& ec,
                             const std::string& addr);

}  // namespace kandro::transport
