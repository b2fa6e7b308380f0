// How much a speaker takes from its source at a tick: the Qt speaker, which
// writes to its device on a timer of its own (QtAudioOutput), and the
// PulseAudio speaker at each of the server's requests (PulseAudioOutput; the
// low mark is two requests there).
//
// The device plays what is queued in it at its own pace; the source is the
// call's player, whose audio is handed over on another thread in 20 ms
// pieces. Taking the device's whole free space at every tick would, at a
// tick just before the next piece lands, take silence for the part the
// source does not hold yet: a gap in the middle of the voice, and the voice
// that much later from then on. Instead a tick takes what the source holds
// (up to the free space) and tops the device up with silence only as far as
// a low mark below which it could run dry before the next tick. A device
// with nothing queued (just started, or it ran dry) takes its whole free
// space, so that it starts playing: a source that stays dry still gives the
// device silence to play, and the device never stalls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

namespace kandro::media {

struct RefillLevels {
  size_t freeFrames = 0;    // room in the device
  size_t bufferFrames = 0;  // the device's whole buffer
  size_t lowFrames = 0;     // the least the device keeps queued between ticks
  // What the source can give now from the audio it holds; nothing when it
  // cannot tell (then every tick takes the whole free space).
  std::optional<size_t> sourceHolds;
};

constexpr size_t refillFrames(const RefillLevels& l) {
  const size_t queued = l.bufferFrames > l.freeFrames ? l.bufferFrames - l.freeFrames : 0;
  if (!l.sourceHolds || queued == 0) return l.freeFrames;
  const size_t topUp = queued < l.lowFrames ? l.lowFrames - queued : 0;
  return std::min(l.freeFrames, std::max(*l.sourceHolds, topUp));
}

}  // namespace kandro::media
