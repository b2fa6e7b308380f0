// Credentials of the gRPC transport's connections.
//
// Per-call credentials add the request metadata of every stream: a bearer
// token read from the token source each time a stream starts, or the marker of
// a bootstrap connection (made before the app holds a token). Channel
// credentials are always TLS; certificate checks are skipped only when the
// caller asked for it (test services with self-signed certificates).
//
// Thread safety: the credential objects are called by grpc++ from its own
// threads; they hold only immutable state and a thread-safe token source.
#pragma once

#include <memory>
#include <string>

#include <grpcpp/security/credentials.h>

#include "sdk/transport/tls_settings.h"
#include "sdk/transport/token_source.h"

namespace kandro::transport {

// "authorization" = "Bearer " + the current token.
class JwtCredentials final : public grpc::MetadataCredentialsPlugin {
 public:
  explicit JwtCredentials(std::shared_ptr<TokenSource> tokens) : tokens_(std::move(tokens)) {}
  // The token source may ask the app, so grpc++ calls this off its I/O
  // threads.
  bool IsBlocking() const override { return true; }
  const char* GetType() const override { return "kandro-jwt"; }
  grpc::Status GetMetadata(grpc::string_ref serviceUrl, grpc::string_ref methodName,
                           const grpc::AuthContext& channelAuthContext,
                           std::multimap<grpc::string, grpc::string>* metadata) override;

 private:
  const std::shared_ptr<TokenSource> tokens_;
};

// "x-kandro-bootstrap" = "1".
class BootstrapCredentials final : public grpc::MetadataCredentialsPlugin {
 public:
  bool IsBlocking() const override { return false; }
  const char* GetType() const override { return "kandro-bootstrap"; }
  grpc::Status GetMetadata(grpc::string_ref serviceUrl, grpc::string_ref methodName,
                           const grpc::AuthContext& channelAuthContext,
                           std::multimap<grpc::string, grpc::string>* metadata) override;
};

// The per-call credentials of a new connection: bootstrap, a bearer token
// when the source has one right now, or none (the stream then opens without
// "authorization" and the service decides).
std::shared_ptr<grpc::CallCredentials> callCredentials(bool bootstrap,
                                                       const std::shared_ptr<TokenSource>& tokens);

// TLS channel credentials. `tls` (the caller's settings, may be null) is used
// as given; without it the defaults apply and `insecure` alone decides whether
// the server's certificate is checked.
std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const TlsSettings* tls, bool insecure);

}  // namespace kandro::transport
