// ReceivedCallAudio: the peer's audio of a call on its way from the SDK's
// media thread to the player, without the main thread. A received frame is
// judged on the thread it arrives on (the call's media start, the peer's
// stream, its lateness) and goes into the jitter buffer there; each decoded
// frame goes from the jitter buffer's thread into the player's ring, within
// the playback budget, or is held while the player has no format yet.
//
// The main thread only hears of it: the log lines, a note that media arrived
// (the no-media and mid-call silence watchdogs) for the first accepted frame
// of a media start and then at most every quarter second of the media clock
// (the watchdogs count in seconds: the main thread need not wake for each
// of the 50 frames a second), and a coalesced request to check the audio
// graph for every decoded frame while the player is not ready, and every
// half second of decoded audio while it plays (a speaker that stopped on its
// own is started again).
// Each is queued at most once at a time; called on the main thread itself
// (the model's tests), they run at once.
//
// Thread safety: every member may be called from any thread. One lock
// guards the state; it is held for a frame's judgement and push, or a
// decoded frame's scheduling, and the speaker's thread never takes it. The
// engine and the jitter buffer are handed in by the owner, who takes them
// back (setPlayer/setJitterBuffer with null, or stop) before it stops or
// destroys them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "app/calls/call_drop_log.h"
#include "app/calls/pending_pcm.h"
#include "app/media/audio/audio_backlog_tracker.h"
#include "app/media/audio/priority_inheriting_mutex.h"
#include "app/media/prep/media_staleness_guard.h"

namespace kandro::media {
class AudioJitterBuffer;
class DuplexAudioEngine;
}  // namespace kandro::media

namespace kandro::calls {

// Whether a frame passes its guard's lateness test. A stale one is counted
// in `dropLog`, whose due line goes to `lines`; the first frame in time
// after a reset of `loggedFirst` gives its line too. `kind` names the media
// in the lines; `nowSeconds` is the media clock.
bool acceptInTime(std::optional<media::MediaStalenessGuard>& guard, CallDropLog& dropLog,
                  bool& loggedFirst, uint32_t timestampMs, const char* kind, double nowSeconds,
                  std::vector<QString>& lines);

class ReceivedCallAudio {
 public:
  using MediaClock = std::function<std::chrono::steady_clock::time_point()>;
  struct Hooks {
    // Runs the work on the main thread: at once when called there.
    std::function<void(std::function<void()>)> onMain;
    // Main thread.
    std::function<void(const QString&)> log;
    // Main thread: a frame of this media start was accepted.
    std::function<void(int64_t generation)> mediaArrived;
    // Main thread: the audio graph of this media start is to be checked (a
    // decoded frame found the player not ready, or half a second played).
    std::function<void(int64_t generation)> checkGraph;
    // The clock of lateness and of the drop lines; any thread.
    MediaClock clock;
  };

  static constexpr int kFramesPerGraphCheck = 25;  // 0.5 s of 20 ms frames
  // The least media-clock time between two arrival notes.
  static constexpr double kArrivalNoteSeconds = 0.25;

  explicit ReceivedCallAudio(Hooks hooks);
  ReceivedCallAudio(const ReceivedCallAudio&) = delete;
  ReceivedCallAudio& operator=(const ReceivedCallAudio&) = delete;

  // --- the owner (main thread)
  // A media start: frames of `generation` only, judged afresh for lateness
  // against `maxStaleMs`. Holds no jitter buffer and no player until they
  // are handed in.
  void startMedia(int64_t generation, double maxStaleMs);
  // Whether the call runs (connecting or active): frames count only then.
  void setRunning(bool running);
  void setJitterBuffer(media::AudioJitterBuffer* buffer);
  // The engine whose player takes decoded audio (null: none), and whether
  // its player has its format (`ready`), in which case the held frames go
  // to it now, ahead of any later frame. `engineRunning` goes into the first
  // played frame's line.
  void setPlayer(media::DuplexAudioEngine* engine, bool ready, bool engineRunning);
  // The media stop: no jitter buffer, no player, nothing held, no stream
  // picked, and no frame taken until the next start; the first-frame lines
  // are given again then.
  void stop();
  // Forgets the picked stream (a client attached again mid-call).
  void forgetRemoteStream();

  // --- the media thread
  int64_t generation() const;
  void receive(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
               std::span<const uint8_t> bytes, int64_t generation);
  // --- the jitter buffer's thread
  void decoded(PCMFrame pcm, int64_t generation);

  // --- looks
  std::optional<uint32_t> remoteStream() const;
  size_t heldFrames() const;
  const CallDropLog& staleLog() const { return staleLog_; }
  CallDropLog& staleLog() { return staleLog_; }
  const CallDropLog& backlogLog() const { return backlogLog_; }
  CallDropLog& backlogLog() { return backlogLog_; }
  const std::shared_ptr<media::AudioBacklogTracker>& backlog() const { return backlog_; }

 private:
  double nowSeconds() const;
  // With lock_ held.
  void play(const PCMFrame& pcm, std::vector<QString>& lines);
  void logOnMain(std::vector<QString> lines);

  Hooks hooks_;
  const std::shared_ptr<media::AudioBacklogTracker> backlog_ =
      std::make_shared<media::AudioBacklogTracker>();
  CallDropLog staleLog_;
  CallDropLog backlogLog_;
  std::atomic<bool> arrivalNoted_{false};
  std::atomic<bool> graphCheckAsked_{false};

  mutable media::PriorityInheritingMutex lock_;
  int64_t generation_ = 0;                           // guarded by lock_
  bool started_ = false;                             // guarded by lock_: from startMedia to stop
  bool running_ = false;                             // guarded by lock_
  std::optional<uint32_t> stream_;                   // guarded by lock_
  std::optional<media::MediaStalenessGuard> guard_;  // guarded by lock_
  bool loggedFirstReceived_ = false;                 // guarded by lock_
  bool loggedFirstAccepted_ = false;                 // guarded by lock_
  // Media-clock seconds of the last arrival note of this media start.
  std::optional<double> lastArrivalNote_;       // guarded by lock_
  media::AudioJitterBuffer* jitter_ = nullptr;  // guarded by lock_
  media::DuplexAudioEngine* engine_ = nullptr;  // guarded by lock_
  bool ready_ = false;                          // guarded by lock_
  bool engineRunning_ = false;                  // guarded by lock_
  bool loggedFirstPlayed_ = false;              // guarded by lock_
  int sinceGraphCheck_ = 0;                     // guarded by lock_
  PendingPCMFrames held_;                       // guarded by lock_
};

}  // namespace kandro::calls
