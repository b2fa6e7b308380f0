#include "sdk/transport/grpc/grpc_credentials.h"

#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>

namespace kandro::transport {

grpc::Status JwtCredentials::GetMetadata(grpc::string_ref, grpc::string_ref,
                                         const grpc::AuthContext&,
                                         std::multimap<grpc::string, grpc::string>* metadata) {
  metadata->emplace("authorization", "Bearer " + tokens_->Token());
  return grpc::Status::OK;
}

grpc::Status BootstrapCredentials::GetMetadata(
    grpc::string_ref, grpc::string_ref, const grpc::AuthContext&,
    std::multimap<grpc::string, grpc::string>* metadata) {
  metadata->emplace("x-kandro-bootstrap", "1");
  return grpc::Status::OK;
}

std::shared_ptr<grpc::CallCredentials> callCredentials(bool bootstrap,
                                                       const std::shared_ptr<TokenSource>& tokens) {
  if (bootstrap) {
    return grpc::MetadataCredentialsFromPlugin(std::make_unique<BootstrapCredentials>());
  }
  if (tokens && !tokens->Token().empty()) {
    return grpc::MetadataCredentialsFromPlugin(std::make_unique<JwtCredentials>(tokens));
  }
  return nullptr;
}

std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const TlsSettings* tls,
                                                             bool insecure) {
  const bool skipVerify = tls ? tls->InsecureSkipVerify : insecure;
  if (!skipVerify) {
    // The system's trusted authorities and a host-name check against the
    // dialled name (or the override set on the channel).
    return grpc::SslCredentials(grpc::SslCredentialsOptions());
  }
  // grpc++ has no plain "skip verification" switch for its TLS credentials;
  // the TLS options turn off the chain check and install a verifier that
  // accepts every peer, and the per-call host check goes with them.
  grpc::experimental::TlsChannelCredentialsOptions options;
  options.set_verify_server_certs(false);
  options.set_certificate_verifier(std::make_shared<grpc::experimental::NoOpCertificateVerifier>());
  options.set_check_call_host(false);
  return grpc::experimental::TlsCredentials(options);
}

}  // namespace kandro::transport
