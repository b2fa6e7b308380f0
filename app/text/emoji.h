// Emoji tests on Unicode's own character data (ICU): the properties Emoji and
// Emoji_Presentation, and extended grapheme clusters for what the user sees
// as one character.
//
// Texts are UTF-8; a text that is not valid UTF-8 is no emoji and counts no
// characters.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kandro::text {

// The companion scalars that may join an emoji without being emoji
// themselves: U+200D (zero width joiner), U+FE0F (variation selector 16) and
// U+20E3 (combining enclosing keycap).
inline constexpr std::initializer_list<char32_t> kEmojiCompanions = {0x200D, 0xFE0F, 0x20E3};

// Whether `utf8` is well-formed UTF-8.
bool isValidUtf8(std::string_view utf8);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);

// The first `count` user-perceived characters of `utf8`, so that a cut never
// splits a character made of several scalars; the whole text when it has no
// more. A text that is not valid UTF-8 gives "".
std::string graphemePrefix(std::string_view utf8, std::size_t count);

// Whether some scalar of `utf8`, in order, has not the property Emoji, is not
// in `allowed` and is not a tag character (U+E0020 to U+E007F). False for an
// empty text.
bool hasNonEmojiScalar(std::string_view utf8, std::initializer_list<char32_t> allowed);

// Whether some scalar of `utf8` has the property Emoji_Presentation or is
// U+FE0F.
bool hasEmojiPresentation(std::string_view utf8);

// One emoji as a reaction or a sticker takes it: exactly one user-perceived
// character of 1 to 32 UTF-8 bytes, made of emoji scalars (with the companion
// scalars and tag characters), at least one shown as emoji. Accepts
// presentation emoji, emoji made emoji-style by U+FE0F, skin tones, joiner
// sequences, flags, keycaps and tag sequences; refuses letters, digits,
// symbols without emoji presentation (U+2764 alone) and more than one
// character.
bool isSingleEmoji(std::string_view utf8);

}  // namespace kandro::text
