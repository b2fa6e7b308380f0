// User-facing texts of the chat side: localisation keys that are their own
// English text, looked up in the app-language bundle.
//
// Thread safety: safe from any thread (the bundle lookup is).
#pragma once

#include <cstdint>
#include <initializer_list>

#include <QString>

namespace kandro::chat {

// The translation of `key`, or the key itself.
QString localized(const char* key);
// The key with its "%lld" or "%@" placeholder filled with `value`.
QString localizedWith(const char* key, const QString& value);

// A count of things: the key `one` for exactly one, else `many`, with its
// "%lld" filled with `count` ("1 member", "2 members").
QString localizedCount(const char* one, const char* many, std::int64_t count);

// The key with its "%@" and "%lld" placeholders filled with `values`, left
// to right; a filled value is never scanned for placeholders itself.
QString localizedFilled(const char* key, std::initializer_list<QString> values);

}  // namespace kandro::chat
