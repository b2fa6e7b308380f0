// Standard base64 (RFC 4648 alphabet with '=' padding), the form every byte
// field of the JSON records travels in.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::json {

std::string base64Encode(std::span<const uint8_t> bytes);
void base64EncodeTo(std::span<const uint8_t> bytes, std::string& out);

// The bytes of `text`, or nothing when it is not padded standard base64.
// Carriage returns and line feeds are skipped, as the service's decoder does.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace kandro::json
