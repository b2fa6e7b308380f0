// User-facing texts of the chat side: localisation keys that are their own
// English text, looked up in the app-language bundle.
//
// Thread safety: safe from any thread (the bundle lookup is).
#pragma once

#include <QString>

namespace kandro::chat {

// The translation of `key`, or the key itself.
QString localized(const char* key);
// The key with its "%lld" or "%@" placeholder filled with `value`.
QString localizedWith(const char* key, const QString& value);

}  // namespace kandro::chat
