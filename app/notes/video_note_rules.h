// The enlarged video note's square: min(480, shorter container side − 32)
// points, with corners of a quarter of its side.
//
// Thread safety: pure functions; any thread.
#pragma once

namespace kandro::notes {

inline constexpr double kFocusMaxSide = 480;
inline constexpr double kFocusInset = 32;

double focusSide(double width, double height);
double focusCornerRadius(double side);

}  // namespace kandro::notes
