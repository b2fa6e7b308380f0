#include "app/notes/video_note_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kandro::notes {

QString videoNoteIcon(const VideoNoteIconInput& in) {
  if (in.transferring) return QStringLiteral("progress");
  if (in.uploadFailed) return QStringLiteral("arrow.clockwise");
  if (in.present && in.playing) return QString();
  if (in.present) return QStringLiteral("play.fill");
  if (in.expired) return QStringLiteral("clock.badge.xmark");
  return QStringLiteral("arrow.down");
}

double ringShare(double elapsed, double limit) {
  if (!(limit > 0) || !(elapsed > 0)) return 0;
  return std::min(elapsed / limit, 1.0);
}

double focusSide(double width, double height) {
  return std::min(kFocusMaxSide, std::min(width, height) - kFocusInset);
}

double focusCornerRadius(double side) { return side * 0.25; }

double focusSpring(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= kFocusSpringSeconds) return 1;
  // x(t) = 1 − (1 + ωt)·e^(−ωt), the critically damped step response with
  // the natural frequency that gives the spring its response time.
  const double wt = 2 * std::numbers::pi / kFocusSpringResponse * seconds;
  return 1 - (1 + wt) * std::exp(-wt);
}

}  // namespace kandro::notes
