// Classifiers of handshake errors, used by the Encrypted Client Hello
// decisions. They look at the error types of net_errors.h through wrapping;
// only the unusable-list test reads texts (the TLS layer's two reports of an
// ECH configuration list it cannot use). Each answers false for success.
//
// Thread safety: pure functions.
#pragma once

#include "internal/errors/error.h"

namespace kandro::transport {

// The TLS layer could not parse the ECH list, or it holds no configuration the
// layer supports.
bool isUnusableList(const Error& err);
// The server's certificate did not verify (unknown authority, wrong host,
// otherwise invalid, or the TLS layer's verification failure).
bool isCertificateError(const Error& err);
// The first error in the chain that can say whether it is a time-out says so;
// the context and socket deadline errors always count as time-outs.
bool isTimeout(const Error& err);
// A handshake was under way and failed in a way a network dropping ECH
// handshakes would cause: deadlines, time-outs, a closed connection or a
// failed read. A failed name lookup or TCP connect is not one (no handshake
// took place), even when it timed out.
bool isHandshakeFailure(const Error& err);

}  // namespace kandro::transport
