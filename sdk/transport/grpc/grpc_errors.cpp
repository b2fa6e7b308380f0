#include "sdk/transport/grpc/grpc_errors.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace kandro::transport {

std::string grpcCodeName(int code) {
  static constexpr std::array<std::string_view, 17> kNames{
      "OK",       "Canceled",       "Unknown",          "InvalidArgument",   "DeadlineExceeded",
      "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
      "DataLoss", "Unauthenticated"};
  if (code >= 0 && static_cast<size_t>(code) < kNames.size()) return std::string(kNames[code]);
  return fmt::format("Code({})", code);
}

std::string GrpcStatusError::message() const {
  return fmt::format("rpc error: code = {} desc = {}", grpcCodeName(code), desc);
}

Error grpcStreamEnded(int code, const std::string& desc) {
  if (code == 0) return errors::make("EOF");
  return Error(std::make_shared<GrpcStatusError>(code, desc));
}

}  // namespace kandro::transport
