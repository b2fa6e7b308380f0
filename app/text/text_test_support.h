#pragma once
// Shared by the text folder's tests.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/store/row_types.h"

namespace kandro::text::testing {

// An entity of TYPE over [OFFSET, OFFSET + LENGTH), with a link target for "text_link".
inline store::TextEntity entity(const char* type, std::int64_t offset, std::int64_t length,
                                std::optional<std::string> url = std::nullopt) {
  return {type, offset, length, std::move(url)};
}

}  // namespace kandro::text::testing
