// Errors of the QUIC transport that callers can recognise.
#pragma once

#include <string>

#include "internal/errors/error.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport {

// A send found no live connection (there is no waiting for a reconnect).
KANDRO_SENTINEL inline const Error ErrQuicNotConnected =
    errors::sentinel("quic transport not connected");
// The service's ROUTE did not open the session within 5 s.
KANDRO_SENTINEL inline const Error ErrQuicSessionNotOpen =
    errors::sentinel("quic session not open");
// The transport was closed while a send waited for the session.
KANDRO_SENTINEL inline const Error ErrQuicClosed = errors::sentinel("quic transport closed");

// A QUIC time-out: the handshake did not finish in time, or the connection
// saw no network activity for its idle time-out.
class QuicTimeoutError final : public ErrorValue, public TimeoutQuery {
 public:
  explicit QuicTimeoutError(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }
  bool Timeout() const override { return true; }

 private:
  std::string text_;
};

}  // namespace kandro::transport
