// The one reader of JSON documents that came from outside (the service, a
// peer): it refuses what the record decoder refuses (a leading byte order
// mark, nesting deeper than the service's decoder allows, invalid JSON) and
// never throws. Code that looks into outside JSON by hand parses it here, so
// that no value it walks, copies or writes out can exhaust the stack.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kandro::frame {

// The document in `text`; nothing when it does not decode.
std::optional<nlohmann::json> parseJsonDocument(std::string_view text);

// The text member `key` of `doc` when `doc` is an object holding a string
// there; empty otherwise.
std::string jsonTextMember(const nlohmann::json& doc, std::string_view key);

}  // namespace kandro::frame
