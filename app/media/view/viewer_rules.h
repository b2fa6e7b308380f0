// The media viewer's picture rules: the zoom steps of its bar and of a
// double click, the quarter turns of its rotate button, and which picture
// Copy and Save As take.
//
// Thread safety: pure functions; QImage values may move between threads.
#pragma once

#include <QImage>

namespace kandro::media {

inline constexpr double kViewerMinZoom = 1.0;
inline constexpr double kViewerMaxZoom = 4.0;
inline constexpr double kViewerZoomInFactor = 1.5;
inline constexpr double kViewerZoomOutFactor = 2.0 / 3.0;
inline constexpr double kViewerDoubleClickZoom = 2.5;

// `current` times `factor`, held between the minimum and the maximum.
double zoomedBy(double current, double factor);

// A double click on an enlarged picture returns to 1, else enlarges to 2.5.
double doubleClickZoom(double current);

// Clockwise quarter turns that matter: `turns` modulo 4, never negative.
int effectiveQuarterTurns(int turns);

// `image` turned clockwise by `turns` quarters, always from the unturned
// picture; the picture itself for a multiple of four.
QImage turnedPicture(const QImage& image, int turns);

}  // namespace kandro::media
