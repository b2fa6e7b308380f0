#include "app/text/text_colors.h"

namespace kandro::text {

void TextColors::set(QColor& member, const QColor& c, bool inFormats) {
  if (c == member) return;
  member = c;
  if (inFormats) {
    emit formatColorsChanged();
  } else {
    emit paintColorsChanged();
  }
}

}  // namespace kandro::text
