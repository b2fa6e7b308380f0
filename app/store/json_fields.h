// Strict readers of single members of a decoded JSON object, shared by the
// decoders of the structured message texts. Each answers false when the
// member is there with another type; a missing member fails only the
// required readers, and a JSON null counts as missing for the optional ones.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kandro::store::jsonfield {

bool requiredString(const nlohmann::json& j, const char* key, std::string& out);
bool optionalString(const nlohmann::json& j, const char* key, std::optional<std::string>& out);
bool optionalBool(const nlohmann::json& j, const char* key, std::optional<bool>& out);
// An integral number within 64 bits; 1.5, "5" and 2^63 are not, 2.0 is.
bool optionalInt64(const nlohmann::json& j, const char* key, std::optional<std::int64_t>& out);

// Compact JSON; none when a string in it is not valid UTF-8.
std::optional<std::string> compact(const nlohmann::json& j);

// The text parsed as a JSON object, only when its very first character is
// "{" and it holds `quotedMarker` (the member name in double quotes) as a
// plain substring; those two cheap tests keep ordinary texts away from the
// parser.
std::optional<nlohmann::json> markedObject(const std::string& text, const char* quotedMarker);

}  // namespace kandro::store::jsonfield
