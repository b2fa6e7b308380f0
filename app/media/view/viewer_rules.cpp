#include "app/media/view/viewer_rules.h"

#include <algorithm>

#include <QTransform>

namespace kandro::media {

double zoomedBy(double current, double factor) {
  return std::clamp(current * factor, kViewerMinZoom, kViewerMaxZoom);
}

double doubleClickZoom(double current) {
  return current > kViewerMinZoom ? kViewerMinZoom : kViewerDoubleClickZoom;
}

int effectiveQuarterTurns(int turns) { return ((turns % 4) + 4) % 4; }

QImage turnedPicture(const QImage& image, int turns) {
  const int k = effectiveQuarterTurns(turns);
  if (k == 0 || image.isNull()) return image;
  return image.transformed(QTransform().rotate(90.0 * k));
}

}  // namespace kandro::media
