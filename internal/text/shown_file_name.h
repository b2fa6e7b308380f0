// shownFileName: a file name made safe to show, so that what a person reads
// is the name's own characters in their own order.
//
// A name from a peer may carry characters that change how the rest shows
// without showing themselves: the direction controls (embeddings and
// overrides U+202A to U+202E, isolates U+2066 to U+2069) and marks (U+200E,
// U+200F, U+061C), with which "photo\u202Egpj.exe" shows as "photoexe.jpg",
// and the other invisible format characters (zero-width space, word joiner,
// invisible operators, byte order mark, soft hyphen, tags and the like). These
// are removed. Control characters and the line and paragraph separators,
// which would push the end of a name (its extension) onto a line of its own,
// become "_". The two joiners (U+200C, U+200D) stay: they shape letters and
// emoji and cannot move or hide anything. Everything else, including bytes
// that are not UTF-8, is kept as it was.
//
// Thread safety: a pure function.
#pragma once

#include <string>
#include <string_view>

namespace kandro::text {

std::string shownFileName(std::string_view utf8);

}  // namespace kandro::text
