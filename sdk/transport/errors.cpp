#include "sdk/transport/errors.h"

#include <fmt/format.h>

namespace kandro::transport {

std::string DatagramTooLargeError::message() const {
  return fmt::format("DATAGRAM frame too large (max {} bytes)", maxPayload);
}

kandro::Error mediaSendError(const kandro::Error& err) {
  const auto* tooLarge = errors::as<DatagramTooLargeError>(err);
  if (tooLarge == nullptr) return err;
  return errors::withCauses(fmt::format("{} (max payload {} bytes): {}", ErrMediaTooLarge.message(),
                                        tooLarge->maxPayload, err.message()),
                            {ErrMediaTooLarge, err});
}

}  // namespace kandro::transport
