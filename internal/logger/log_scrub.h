// Redaction of secrets in log text: the values of secret keys (tokens,
// passwords, codewords and their proofs, device secrets, authorization
// headers) become "[redacted]" wherever a line carries them: as JSON
// ("token":"..."), as JSON escaped inside a JSON string (\"token\":\"...\"),
// as key=value or key: value text, and after the word Bearer. Keys match
// whatever their case and whether their words are joined by '_', '-' or
// nothing (accessToken, access_token, ACCESS-TOKEN).
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace kandro::logger {

inline constexpr std::string_view kRedacted = "[redacted]";

// Whether a field or member named `key` holds a secret.
bool isSecretKey(std::string_view key);

// `text` with every secret value it embeds replaced by kRedacted.
std::string scrubSecrets(std::string_view text);

}  // namespace kandro::logger
