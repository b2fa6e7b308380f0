// What a voice bubble shows, from the message's media and the shared player:
// the 64 bar heights, the state symbol, the time and the speed text.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>

#include "app/store/value.h"

namespace kandro::notes {

// One height factor per byte of a 64-byte waveform, at least 0.12; 64 flat
// factors of 0.15 for any other thumbnail.
QList<double> bubbleLevels(const std::optional<store::Bytes>& thumb);

struct BubbleSymbolInput {
  bool uploadFailed = false;
  bool filePresent = false;
  bool current = false;  // the player's note is this one
  bool playing = false;  // the player plays
  bool expired = false;
};
// "arrow.clockwise", "pause.fill", "play.fill", "clock.badge.xmark" or
// "arrow.down", the first that applies in that order.
QString bubbleSymbol(const BubbleSymbolInput& in);

// The seconds the time line shows: the player's position while the note is
// current and playing or paused inside it, else the note's length.
double bubbleSeconds(bool current, bool playing, double position,
                     std::optional<int64_t> durationMs);
// "1×", "1.5×" or "2×".
QString rateText(float rate);

}  // namespace kandro::notes
