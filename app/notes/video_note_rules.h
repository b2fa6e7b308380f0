// What a video-note bubble shows over its picture, and the enlarged note's
// square: min(480, shorter container side − 32) points, with corners of a
// quarter of its side.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <QString>

namespace kandro::notes {

struct VideoNoteIconInput {
  bool transferring = false;  // a transfer of the note's file runs
  bool uploadFailed = false;
  bool present = false;  // the note's file is on disk
  bool playing = false;
  bool expired = false;
};
// "progress" (the transfer's ring), "arrow.clockwise", "" (nothing while it
// plays), "play.fill", "clock.badge.xmark" or "arrow.down", the first that
// applies in that order.
QString videoNoteIcon(const VideoNoteIconInput& in);

inline constexpr double kFocusMaxSide = 480;
inline constexpr double kFocusInset = 32;

// `elapsed` over `limit`, within 0...1.
double ringShare(double elapsed, double limit);

double focusSide(double width, double height);
double focusCornerRadius(double side);

// The enlarged note's way between its bubble and its square: a critically
// damped spring that answers in 0.4 s, without overshoot. `seconds` since
// the move began gives the share of the way covered, 0...1; from
// kFocusSpringSeconds on the move is over and the share is exactly 1.
inline constexpr double kFocusSpringResponse = 0.4;
inline constexpr double kFocusSpringSeconds = 0.5;
double focusSpring(double seconds);

}  // namespace kandro::notes
