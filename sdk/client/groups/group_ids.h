// The refusal of a target that is not a group or channel id ("g-..."), with
// the id quoted as the log quotes values.
//
// Thread safety: a free function without state.
#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/logger/logger.h"

namespace kandro::client {

// "\"<id>\" is not a <what> id", `what` being "group" or "channel".
inline Error notAnID(std::string_view what, const std::string& id) {
  return errors::format("{} is not a {} id", logger::quoted(id), what);
}

}  // namespace kandro::client
