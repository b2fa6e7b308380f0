// The small amount of Unicode handling the codeword and user-id forms need:
// lower-casing and white-space splitting over UTF-8 text.
//
// Lower-casing is the simple (one code point to one code point) Unicode
// mapping, taken from the C library's C.UTF-8 character tables; where that
// locale is missing only ASCII letters are lowered. White space is the
// Unicode White_Space property. Bytes that do not form valid UTF-8 pass
// through unchanged and are never white space.
// Thread safety: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kandro::e2ee::unicode {

std::string toLower(std::string_view text);
// The words of `text` split at runs of white space; no empty words.
std::vector<std::string_view> splitFields(std::string_view text);
// `text` without leading and trailing white space.
std::string_view trimSpace(std::string_view text);

}  // namespace kandro::e2ee::unicode
