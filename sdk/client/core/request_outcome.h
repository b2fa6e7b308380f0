// RequestOutcome: what a request that is answered later returns at once.
#pragma once

#include <string>

#include "internal/errors/result.h"

namespace kandro::client {

// What a profile, contacts or keys request returns: its request id (empty
// only when the request was refused before a number was drawn; also returned
// when sending failed) and the outcome of queueing it. The answer arrives
// later through the matching callback, carrying the same request id.
struct RequestOutcome {
  std::string id;
  Status status;
};

}  // namespace kandro::client
