#include "app/media/audio/audio_jitter_buffer.h"

#include <time.h>

#include <cerrno>

#include "app/media/audio/real_time_priority.h"

namespace kandro::media {

AudioJitterBuffer::AudioJitterBuffer(std::unique_ptr<OpusDecoder> decoder,
                                     AudioJitterCore::OnPCM onPCM)
    : AudioJitterBuffer(std::move(decoder), std::move(onPCM), systemClock_) {}

AudioJitterBuffer::AudioJitterBuffer(std::unique_ptr<OpusDecoder> decoder,
                                     AudioJitterCore::OnPCM onPCM, const MediaClock& clock)
    : clock_(clock), core_(std::move(decoder), std::move(onPCM)) {
  worker_ = std::thread([this] { run(); });
}

AudioJitterBuffer::~AudioJitterBuffer() {
  stopping_.store(true);
  worker_.join();
}

void AudioJitterBuffer::push(uint32_t seq, std::vector<uint8_t> packet) {
  const double arrivalMs = clock_.nowMs();
  std::lock_guard lock(inboxMu_);
  inbox_.push_back({seq, std::move(packet), arrivalMs});
}

AudioPlayoutQueue::Counters AudioJitterBuffer::takeCounters() {
  std::lock_guard lock(workMu_);
  return core_.takeCounters();
}

void AudioJitterBuffer::run() {
  // Each turn decodes a frame or two and hands them to the player: due every
  // 20 ms, however busy the machine is.
  (void)askForRealTimePriority();
  // Absolute deadlines every 10 ms, so that late wake-ups do not drift the
  // pace; the pacer makes up for them in whole turns.
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += kFireIntervalMs * 1'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    if (stopping_.load()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec + 1) next = now;  // after a long stall, pace from now
    std::vector<Arrival> arrivals;
    {
      std::lock_guard lock(inboxMu_);
      arrivals.swap(inbox_);
    }
    std::lock_guard lock(workMu_);
    for (Arrival& a : arrivals) core_.push(a.seq, std::move(a.packet), a.arrivalMs);
    core_.fire(clock_.nowMs());
  }
}

}  // namespace kandro::media
