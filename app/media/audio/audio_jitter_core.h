// The jitter buffer's work without its thread: the playout queue, the pacer
// that turns timer fires into 20 ms turns, and the decoding of each turn.
// Time goes in (arrival times, fire times), decoded frames come out, so the
// rules run on a clock the caller controls.
//
// Not thread-safe: AudioJitterBuffer runs it on its own thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "app/media/audio/audio_playout_queue.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::media {

// Counts the 20 ms turns that have passed on the uptime clock since the first
// fire; a fire owes at most 5 turns, and turns missed in a longer stall are
// written off.
class PlayoutPacer {
 public:
  static constexpr double kTurnMs = 20.0;
  static constexpr int64_t kMaxTurnsPerFire = 5;

  // The number of turns to run at a fire at `nowMs` (uptime in
  // milliseconds). The first fire only starts the clock.
  int64_t fire(double nowMs);
  int64_t turnsTaken() const { return turnsTaken_; }

 private:
  std::optional<double> startedAtMs_;
  int64_t turnsTaken_ = 0;
};

class AudioJitterCore {
 public:
  static constexpr int32_t kFrameSamples = 960;
  using OnPCM = std::function<void(PcmFrame)>;

  // `decoder` may be null: every decode then gives nothing.
  AudioJitterCore(std::unique_ptr<OpusDecoder> decoder, OnPCM onPCM)
      : decoder_(std::move(decoder)), onPCM_(std::move(onPCM)) {}

  void push(uint32_t seq, AudioPlayoutQueue::Packet packet, double arrivalMs) {
    queue_.push(seq, std::move(packet), arrivalMs);
  }
  // One timer fire: runs the turns due and hands each decoded frame to onPCM.
  void fire(double nowMs);
  // Decodes one pulled turn: at most one frame.
  std::optional<PcmFrame> decodeTurn(const AudioPlayoutQueue::PullResult& r);

  AudioPlayoutQueue::Counters takeCounters() { return std::exchange(queue_.counters, {}); }
  const AudioPlayoutQueue& queue() const { return queue_; }
  const PlayoutPacer& pacer() const { return pacer_; }

 private:
  std::optional<PcmFrame> decode(std::optional<std::span<const uint8_t>> packet);

  std::unique_ptr<OpusDecoder> decoder_;
  OnPCM onPCM_;
  AudioPlayoutQueue queue_;
  PlayoutPacer pacer_;
};

}  // namespace kandro::media
