// The end-to-end encryption and call-consent callbacks. Their registrations
// bind a function on the client at once (not in the handle's callback
// record); it builds the C arguments and calls the trampoline on the SDK
// thread that raised the event. What the adapters compute is here for tests.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/e2ee/sas.h"

namespace kandro::mobile {

// The send-failed reason of a send's error: "peer_gone", "not_ready",
// "undecided", "suspended", "blocked", or "failed" for any other error.
const char* sendFailureReason(const Error& err);

// {"peer", "id", "event", "pieces":[{"k","c"}...]}, compact, "pieces" left
// out when empty; nothing when the document cannot be written (text that is
// not UTF-8).
std::optional<std::string> verifyEventDocument(const std::string& peer, const std::string& id,
                                               const std::string& event,
                                               const std::vector<e2ee::SASPiece>& pieces);

}  // namespace kandro::mobile
