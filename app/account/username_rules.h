// The local user-name rules: the check a chosen name must pass before the
// service is asked whether it is free, and the filter of the user-name
// fields.
//
// Every function is pure and works on NFC text in user-perceived characters
// (grapheme clusters), so a letter followed by a combining mark that has no
// precomposed form still counts as that letter.
//
// Thread safety: any thread; the two word sets are built once on first use.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace kandro::account {

// The bounds of a user name, in user-perceived characters.
inline constexpr int kUsernameMinLength = 3;
inline constexpr int kUsernameMaxLength = 32;

// The message of the first rule the name breaks (length, characters, "_" at
// an end, reserved, blocked word), or nothing when it passes. The name is
// lower-cased and trimmed first.
std::optional<QString> validateUsername(const QString& name);

// Lower-cases and keeps only a-z, 0-9 and "_"; neither trims nor shortens.
QString filterUsernameInput(const QString& text);

// A reserved name, or one starting with a reserved prefix ("bot_", ...).
bool isReservedUsername(const QString& name);

// Whether a blocked word hides in the name: as a substring of one of its
// normalised forms, or as a token (or a token's stem).
bool containsBlockedWord(const QString& name);

// The parts of containsBlockedWord, exposed for their own tests.
QStringList substringVariants(const QString& joined);
QStringList usernameTokens(const QString& name);
QString leetNormalized(const QString& text, QChar oneAs);
QString collapseRepeats(const QString& text);
bool isBlockedWordForm(const QString& collapsedToken);

}  // namespace kandro::account
