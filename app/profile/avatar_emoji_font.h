// The font family that draws an avatar's emoji in colour, as the emoji
// panel draws them; empty when no emoji font is installed (the default font
// then draws them).
//
// Thread safety: main thread only (it reads the application's fonts).
#pragma once

#include <QString>

#include "app/library/emoji_catalogue.h"

namespace kandro::profile {

inline QString avatarEmojiFontFamily() {
  const QStringList& families = library::EmojiCatalog::fontFamilies();
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace kandro::profile
