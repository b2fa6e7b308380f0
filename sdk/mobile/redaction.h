// Redaction of log values before they leave the SDK: file names become
// "file" plus a short extension, byte dumps become "omitted", and secrets
// (tokens, passwords, codewords and their proofs, device secrets, the user
// id that AUTH carries, which is the token) become "[redacted]", both as a
// field of their own and where a value or message embeds them as JSON
// ("token":"...") or as key=value text. Key material is hidden the same way:
// an identity record and its seeds and keys (as a field, or as embedded JSON
// members whatever their type), and every device-link code wherever it
// appears. A "payload" field (a call frame's payload) keeps only the scalar
// members that name the call; every other member reads "omitted".
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "internal/logger/log_scrub.h"

namespace kandro::mobile::logscrub {

using logger::kRedacted;

// The value of one field `key` as it may be logged.
std::string Field(std::string_view key, std::string_view value);

// `text` with the values of embedded secret keys replaced.
std::string Text(std::string_view text);

}  // namespace kandro::mobile::logscrub
