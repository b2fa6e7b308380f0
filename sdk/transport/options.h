// The one settings record from which a transport is made. The factory gives
// each constructor a fresh record that holds only the fields it uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sdk/transport/token_source.h"

namespace kandro::transport {

class ECHConfig;
struct TlsSettings;

struct Options {
  // Service address "host:port"; in automatic mode the port is set per mode.
  std::string Addr;
  // Bearer access token (wrapped in StaticToken when Tokens is absent).
  std::string Token;
  // Skip server certificate verification.
  bool Insecure = false;
  // Connect wait; zero or less lets each reader use its own default.
  std::chrono::nanoseconds Timeout{0};
  // Transport mode name; read by the factory only.
  std::string Mode;
  // The transport carries a call: sockets start in call mode.
  bool ForCall = false;
  std::shared_ptr<const TlsSettings> TlsCfg;
  // Encrypted Client Hello state shared by every dial of the client.
  std::shared_ptr<ECHConfig> ECH;
  // Resume token of an earlier session, sent when the event stream opens.
  std::string ResumeToken;
  // Authenticate as a bootstrap connection, without a user token.
  bool Bootstrap = false;
  // The app's current state and the client's feature list, read when a
  // request or stream starts.
  std::function<std::string()> AppState;
  std::function<std::string()> Features;
  // Refreshable token source.
  std::shared_ptr<TokenSource> Tokens;
  // Told about an encoded frame that could not be delivered.
  std::function<void(std::span<const uint8_t>)> OnSendFailed;
  std::string KeyLogFile;
  std::string QLogDir;
};

}  // namespace kandro::transport
