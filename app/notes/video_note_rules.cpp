#include "app/notes/video_note_rules.h"

#include <algorithm>

namespace kandro::notes {

double focusSide(double width, double height) {
  return std::min(kFocusMaxSide, std::min(width, height) - kFocusInset);
}

double focusCornerRadius(double side) { return side * 0.25; }

}  // namespace kandro::notes
