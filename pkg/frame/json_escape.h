// JSON string escaping, in two forms.
//
// The service form matches the service's own encoder byte for byte: "<", ">"
// and "&" as \u003c-style sequences, U+2028 and U+2029 escaped, each invalid
// UTF-8 byte written as \ufffd, control characters other than \n, \r and \t
// as \u00XX. Everything sent to the service uses it.
//
// The standard form escapes what JSON requires and nothing more: quotation
// mark, reverse solidus, and control characters (\b, \f, \n, \r and \t in
// their short forms, the rest as \u00XX); every other byte is copied as it is.
// For documents that stay inside this program, such as the settings the app
// hands to the SDK.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace kandro::frame {

// Appends `s` to `out` as a quoted JSON string in the service form.
void appendJsonString(std::string& out, std::string_view s);
// Appends `s` in the service form but without the quotes: for text that goes
// between quotes that the caller writes.
void appendJsonEscaped(std::string& out, std::string_view s);
// Appends `s` to `out` as a quoted JSON string in the standard form.
void appendJsonStringStandard(std::string& out, std::string_view s);

}  // namespace kandro::frame
