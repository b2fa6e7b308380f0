// A throw-away server identity for the loopback service: a P-256 key and a
// self-signed certificate for 127.0.0.1, ::1 and localhost, made at start.
#pragma once

#include <string>

namespace kandro::testing {

struct PemIdentity {
  std::string certificatePem;
  std::string privateKeyPem;
};

// Throws std::runtime_error when OpenSSL fails (a test tool: there is nothing
// to recover).
PemIdentity makeSelfSignedIdentity();

}  // namespace kandro::testing
