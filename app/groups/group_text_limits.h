// The length limits of group names and descriptions, counted in
// user-perceived characters (grapheme clusters), and the trimming applied
// before a text is compared or sent.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <QString>

namespace kandro::groups {

inline constexpr int kGroupNameLimit = 128;
inline constexpr int kGroupDescLimit = 1024;

// The first `count` user-perceived characters of `text`; the text itself
// when it has no more.
QString firstGraphemes(const QString& text, int count);
// White space and line breaks removed at both ends.
QString trimmedText(const QString& text);

}  // namespace kandro::groups
