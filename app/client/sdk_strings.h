// Strings across the C interface: NUL-terminated copies to hand in, and the
// strings the SDK answers, copied out and released.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "sdk/mobile/kandro.h"

namespace kandro::app {

// A NUL-terminated copy of S that stays valid for the call it is passed to.
inline std::vector<char> cstr(const std::string& s) {
  std::vector<char> out(s.begin(), s.end());
  out.push_back('\0');
  return out;
}

// The UTF-8 of S, NUL-terminated.
inline std::vector<char> cstr(const QString& s) {
  const QByteArray utf8 = s.toUtf8();
  std::vector<char> out(utf8.begin(), utf8.end());
  out.push_back('\0');
  return out;
}

// Copies and releases a string answered by the SDK; NULL gives none.
inline std::optional<std::string> takeString(char* s) {
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

// The same as text.
inline std::optional<QString> takeText(char* s) {
  if (s == nullptr) return std::nullopt;
  QString out = QString::fromUtf8(s);
  Kandro_FreeString(s);
  return out;
}

}  // namespace kandro::app
