// Errors of the gRPC transport that callers can recognise.
#pragma once

#include <span>
#include <string>

#include "internal/errors/error.h"
#include "sdk/transport/errors.h"

namespace kandro::transport {

// Sends after Close, or a sender that was waiting for queue room when the
// transport closed.
KANDRO_SENTINEL inline const Error ErrGrpcClosed = errors::sentinel("gRPC transport closed");

inline constexpr int kGrpcCanceled = 1;
inline constexpr int kGrpcUnauthenticated = 16;

// The status with which a gRPC call ended: the numeric status code (1 for
// Canceled, 16 for Unauthenticated, ...) and the service's description. Its
// text reads "rpc error: code = <Name> desc = <description>". A status
// Unauthenticated is also ErrUnauthenticated for errors::is. Immutable.
class GrpcStatusError final : public ErrorValue {
 public:
  GrpcStatusError(int code, std::string desc) : code(code), desc(std::move(desc)) {}
  std::string message() const override;
  std::span<const Error> causes() const override {
    if (code == kGrpcUnauthenticated) return {&ErrUnauthenticated, 1};
    return {};
  }

  const int code;
  const std::string desc;
};

// The name of a status code as it appears in error texts ("Canceled",
// "Unauthenticated"); "Code(<n>)" for a code outside the standard set.
std::string grpcCodeName(int code);

// An error for a finished call: a GrpcStatusError for a failure, and the
// text "EOF" when the service ended the stream with status OK (the stream
// still ended, which the transport treats as a failure of the stream).
Error grpcStreamEnded(int code, const std::string& desc);

}  // namespace kandro::transport
