// AudioJitterBuffer: turns the received packets of one call's audio stream
// into a steady stream of decoded 20 ms frames.
//
// Packets are pushed from any thread; the buffer's own thread wakes every
// 10 ms on the monotonic clock, works out how many 20 ms turns have passed,
// pulls the playout queue once per turn and decodes what it says. Each
// decoded frame goes to onPCM on that thread; onPCM must not call back into
// the buffer (it hands the frame on to its own consumer).
//
// Thread safety: push() and takeCounters() may be called from any thread.
// Destroying the buffer stops and joins its thread; no turn runs after that.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/media/audio/audio_jitter_core.h"
#include "app/media/audio/media_clock.h"
#include "app/media/audio/priority_inheriting_mutex.h"

namespace kandro::media {

class AudioJitterBuffer {
 public:
  static constexpr int64_t kFireIntervalMs = 10;

  // Arrivals and fires stamped by the system's monotonic clock.
  AudioJitterBuffer(std::unique_ptr<OpusDecoder> decoder, AudioJitterCore::OnPCM onPCM);
  // `clock` stamps arrivals and fires; it must outlive the buffer.
  AudioJitterBuffer(std::unique_ptr<OpusDecoder> decoder, AudioJitterCore::OnPCM onPCM,
                    const MediaClock& clock);
  ~AudioJitterBuffer();
  AudioJitterBuffer(const AudioJitterBuffer&) = delete;
  AudioJitterBuffer& operator=(const AudioJitterBuffer&) = delete;

  // Stamps the arrival now, on the caller's thread, and leaves the packet for
  // the buffer's thread; returns at once.
  void push(uint32_t seq, std::vector<uint8_t> packet);
  // The playout counters, zeroed as they are taken; waits for a running turn.
  AudioPlayoutQueue::Counters takeCounters();

 private:
  struct Arrival {
    uint32_t seq;
    std::vector<uint8_t> packet;
    double arrivalMs;
  };
  void run();

  SystemMediaClock systemClock_;
  const MediaClock& clock_;
  PriorityInheritingMutex inboxMu_;  // guards inbox_
  std::vector<Arrival> inbox_;
  PriorityInheritingMutex workMu_;  // guards core_; held for a whole fire
  AudioJitterCore core_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace kandro::media
