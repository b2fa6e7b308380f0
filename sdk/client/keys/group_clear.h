// The clear part of an encrypted group message: what the service must see of
// a sealed message (which message an edit, reaction, deletion or vote names,
// a closed vote, the shape of a closed poll), and the sender's role the
// service stamps on a deletion.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrEventNamesNoMessage =
    errors::sentinel("an event names no message");

// The clear part of a message of `kind`; none for kinds that have none and
// for posts without a closed poll. A body that does not decode gives the
// decoder's error; an edit, reaction, deletion or vote without the event or
// its "message_id" gives "an event names no message".
Result<std::optional<frame::GroupClear>> groupClearOf(const std::string& kind,
                                                      std::span<const uint8_t> body);

// A "delete" body with its "role" replaced by the role the service stamped in
// the header's clear part (left out when there is none). Any other kind, or
// a body that does not decode, comes back unchanged.
std::vector<uint8_t> withServerRole(const frame::MessageHeader& header,
                                    std::span<const uint8_t> body);

}  // namespace kandro::client
