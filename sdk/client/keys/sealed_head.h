// The head sealed in front of a direct message's body: the message's
// formatting entities, which travel only inside the sealed content.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_events.h"

namespace kandro::client {

inline constexpr size_t kMaxSealedEntities = 1000;
inline constexpr size_t kMaxEntityURL = 2048;

// {"entities": [...]}, or "" for no entities.
Result<std::string> encodeSealedHead(const std::vector<frame::TextEntity>& entities);
// The entities of an opened head; nothing when the head does not parse or
// fails the checks (more than 1000 entities, a url on an entity that is not
// a "link", a url over 2048 bytes). An empty head gives no entities.
std::optional<std::vector<frame::TextEntity>> decodeSealedHead(std::string_view head);

}  // namespace kandro::client
