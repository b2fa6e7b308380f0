// One formatting entity of a message text: its kind, its range in UTF-16
// units of the text and, for links and mentions, the address. The one form
// every step from the client's callback document to the text item carries
// entities in; the store keeps a list of them as JSON text
// (text_entity_json.h).
//
// Thread safety: a plain value; safe to pass between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kandro::store {

struct TextEntity {
  std::string type;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::optional<std::string> url;
  friend bool operator==(const TextEntity&, const TextEntity&) = default;
};

}  // namespace kandro::store
