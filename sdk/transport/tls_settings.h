// The TLS settings of one handshake, as the transports build them and the
// Encrypted Client Hello configuration adjusts them. A value type: each dial
// attempt works on its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kandro::transport {

inline constexpr uint16_t kTLS12 = 0x0303;
inline constexpr uint16_t kTLS13 = 0x0304;

struct TlsSettings {
  // Name sent in the server name indication and checked against the
  // certificate; empty means the host part of the address dialled.
  std::string ServerName;
  // Application protocols offered (ALPN), in order of preference.
  std::vector<std::string> NextProtos;
  // Skip server certificate verification. Only for test servers: never on by
  // default.
  bool InsecureSkipVerify = false;
  // Lowest TLS version accepted.
  uint16_t MinVersion = kTLS12;
  // The Encrypted Client Hello configuration list to offer; empty for none.
  std::vector<uint8_t> EncryptedClientHelloConfigList;
  // On a server's rejection of Encrypted Client Hello, accept any certificate
  // for the outer name (set only together with InsecureSkipVerify).
  bool AcceptAnyCertOnECHRejection = false;
};

}  // namespace kandro::transport
