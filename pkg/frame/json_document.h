// The reader of frame payloads that code looks into by hand: it refuses what
// the record decoder refuses (a leading byte order mark, a document over the
// limits of the bounded reader in internal/json, invalid JSON) and never
// throws, so that no value it walks, copies or writes out can exhaust the
// stack.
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
