// Error values every transport shares. Callers recognise them with
// errors::is, never by text.
#pragma once

#include <cstdint>
#include <string>

#include "internal/errors/error.h"

namespace kandro::transport {

// The service refused the access token for good.
KANDRO_SENTINEL inline const Error ErrTokenRejected =
    errors::sentinel("server rejected the access token");

// The service ended a stream because it did not accept the stream's
// credentials (a gRPC status Unauthenticated carries it). Unlike
// ErrTokenRejected it is not final: a fresh token may be accepted.
KANDRO_SENTINEL inline const Error ErrUnauthenticated = errors::sentinel("unauthenticated");

// Joined in front of the dial error when the server's certificate could not be
// confirmed after it refused Encrypted Client Hello.
KANDRO_SENTINEL inline const Error ErrECHCertificate = errors::sentinel(
    "ech_certificate: the server's certificate could not be confirmed while hiding its name");

// A media frame did not fit into one datagram of the path.
KANDRO_SENTINEL inline const Error ErrMediaTooLarge =
    errors::sentinel("media frame larger than the path carries");

// An error with a machine-readable code, for failures that the user or the app
// caused (such as asking for a mode that does not exist). Its text is `msg`.
class SdkError final : public ErrorValue {
 public:
  SdkError(std::string code, std::string msg, bool isUser)
      : code(std::move(code)), msg(std::move(msg)), isUser(isUser) {}
  std::string message() const override { return msg; }

  const std::string code;
  const std::string msg;
  const bool isUser;
};

// The transport factory's answer to an unknown mode name.
inline const kandro::Error ErrUnsupportedTransport(std::make_shared<SdkError>(
    "unsupported_transport", "transport mode not supported (ws/h2/h3/grpc/quic)", true));

// The error a datagram send reports when the datagram is larger than the
// path allows; `maxPayload` is the largest datagram payload the path carries.
// The QUIC layer produces it; mediaSendError recognises it through wrapping.
class DatagramTooLargeError final : public ErrorValue {
 public:
  explicit DatagramTooLargeError(int64_t maxPayload) : maxPayload(maxPayload) {}
  std::string message() const override;
  const int64_t maxPayload;
};

// Maps the error of a media datagram send: a datagram-too-large error (found
// through any wrapping) becomes an error that wraps both ErrMediaTooLarge and
// the original, with the path's payload limit in its text. Any other error, or
// success, comes back unchanged.
kandro::Error mediaSendError(const kandro::Error& err);

}  // namespace kandro::transport
