#include "app/calls/received_call_audio.h"

#include "app/media/audio/audio_jitter_buffer.h"
#include "app/media/audio/duplex_audio_engine.h"

namespace kandro::calls {

namespace {
QString trueOrFalse(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

bool acceptInTime(std::optional<media::MediaStalenessGuard>& guard, CallDropLog& dropLog,
                  bool& loggedFirst, uint32_t timestampMs, const char* kind, double nowSeconds,
                  std::vector<QString>& lines) {
  if (!guard) return true;
  const media::MediaStalenessGuard::Verdict v = guard->check(timestampMs);
  const auto whole = [](double ms) { return static_cast<int64_t>(ms); };
  if (v.stale) {
    const std::optional<double> baseline = guard->baselineMs();
    if (std::optional<QString> line = dropLog.record(nowSeconds, [&] {
          return QStringLiteral(
                     "dropped stale %1 frame: driftMs=%2 gapMs=%3 offsetMs=%4 maxStaleMs=700")
              .arg(QLatin1String(kind))
              .arg(whole(v.driftMs))
              .arg(whole(v.offsetMs))
              .arg(whole(baseline.value_or(0)));
        })) {
      lines.push_back(std::move(*line));
    }
    return false;
  }
  if (!loggedFirst) {
    loggedFirst = true;
    lines.push_back(QStringLiteral("first accepted %1 frame: gapMs=%2 driftMs=%3")
                        .arg(QLatin1String(kind))
                        .arg(whole(v.offsetMs))
                        .arg(whole(v.driftMs)));
  }
  return true;
}

ReceivedCallAudio::ReceivedCallAudio(Hooks hooks) : hooks_(std::move(hooks)) {}

double ReceivedCallAudio::nowSeconds() const {
  const auto now = hooks_.clock ? hooks_.clock() : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(now.time_since_epoch()).count();
}

void ReceivedCallAudio::logOnMain(std::vector<QString> lines) {
  if (lines.empty() || !hooks_.onMain) return;
  hooks_.onMain([log = hooks_.log, lines = std::move(lines)] {
    if (!log) return;
    for (const QString& line : lines) log(line);
  });
}

void ReceivedCallAudio::startMedia(int64_t generation, double maxStaleMs) {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  generation_ = generation;
  started_ = true;
  guard_.emplace(maxStaleMs, hooks_.clock);
  loggedFirstAccepted_ = false;
  lastArrivalNote_.reset();
  jitter_ = nullptr;
  engine_ = nullptr;
  ready_ = false;
}

void ReceivedCallAudio::setRunning(bool running) {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  running_ = running;
}

void ReceivedCallAudio::setJitterBuffer(media::AudioJitterBuffer* buffer) {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  jitter_ = buffer;
}

void ReceivedCallAudio::setPlayer(media::DuplexAudioEngine* engine, bool ready,
                                  bool engineRunning) {
  std::vector<QString> lines;
  {
    std::lock_guard<media::PriorityInheritingMutex> g(lock_);
    engine_ = engine;
    ready_ = ready;
    engineRunning_ = engineRunning;
    if (ready_) {
      for (const PCMFrame& pcm : held_.take()) play(pcm, lines);
    }
  }
  logOnMain(std::move(lines));
}

void ReceivedCallAudio::stop() {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  started_ = false;
  jitter_ = nullptr;
  engine_ = nullptr;
  ready_ = false;
  guard_.reset();
  stream_.reset();
  held_.clear();
  loggedFirstReceived_ = false;
  loggedFirstPlayed_ = false;
}

void ReceivedCallAudio::forgetRemoteStream() {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  stream_.reset();
}

int64_t ReceivedCallAudio::generation() const {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  return generation_;
}

std::optional<uint32_t> ReceivedCallAudio::remoteStream() const {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  return stream_;
}

size_t ReceivedCallAudio::heldFrames() const {
  std::lock_guard<media::PriorityInheritingMutex> g(lock_);
  return held_.size();
}

void ReceivedCallAudio::receive(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                                std::span<const uint8_t> bytes, int64_t generation) {
  std::vector<QString> lines;
  bool inTime = false;
  bool noteDue = false;
  {
    std::lock_guard<media::PriorityInheritingMutex> g(lock_);
    if (!started_ || generation != generation_ || !running_) return;
    // The peer's stream is the one its audio arrives on.
    if (!stream_) {
      stream_ = streamID;
    } else if (*stream_ != streamID) {
      return;
    }
    if (!loggedFirstReceived_) {
      loggedFirstReceived_ = true;
      lines.push_back(QStringLiteral("first remote audio frame RECEIVED: streamID=%1, bytes=%2")
                          .arg(streamID)
                          .arg(bytes.size()));
    }
    const double now = nowSeconds();
    inTime =
        acceptInTime(guard_, staleLog_, loggedFirstAccepted_, timestampMs, "audio", now, lines);
    if (inTime && jitter_) {
      jitter_->push(sequence, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // The note stands for the frames accepted until the next one.
    noteDue = inTime && hooks_.onMain && !arrivalNoted_.load() &&
              (!lastArrivalNote_ || now - *lastArrivalNote_ >= kArrivalNoteSeconds);
    if (noteDue) lastArrivalNote_ = now;
  }
  logOnMain(std::move(lines));
  if (!noteDue) return;
  // One note waits on the main thread at a time.
  if (arrivalNoted_.exchange(true)) return;
  hooks_.onMain([this, generation, arrived = hooks_.mediaArrived] {
    arrivalNoted_.store(false);
    if (arrived) arrived(generation);
  });
}

void ReceivedCallAudio::decoded(PCMFrame pcm, int64_t generation) {
  bool check = false;
  {
    std::lock_guard<media::PriorityInheritingMutex> g(lock_);
    if (!started_ || generation != generation_) return;
    check = !ready_ || ++sinceGraphCheck_ >= kFramesPerGraphCheck;
    if (check) sinceGraphCheck_ = 0;
  }
  // The graph's check runs on the main thread; meanwhile a frame the player
  // is not ready for is held.
  if (check && hooks_.onMain && !graphCheckAsked_.exchange(true)) {
    hooks_.onMain([this, generation, check = hooks_.checkGraph] {
      graphCheckAsked_.store(false);
      if (check) check(generation);
    });
  }
  std::vector<QString> lines;
  {
    std::lock_guard<media::PriorityInheritingMutex> g(lock_);
    if (!started_ || generation != generation_) return;
    if (ready_ && engine_) {
      play(pcm, lines);
    } else if (!ready_) {
      held_.push(std::move(pcm));
    }
  }
  logOnMain(std::move(lines));
}

void ReceivedCallAudio::play(const PCMFrame& pcm, std::vector<QString>& lines) {
  if (!engine_) return;
  const double rate = media::DuplexAudioEngine::kSampleRate;
  if (!loggedFirstPlayed_) {
    loggedFirstPlayed_ = true;
    lines.push_back(QStringLiteral("playPCM first call: engineRunning=") +
                    trueOrFalse(engineRunning_) + QStringLiteral(", playerNode.isPlaying=") +
                    trueOrFalse(engine_->playerIsPlaying()) + QStringLiteral(", samples=") +
                    QString::number(pcm.size()) + QStringLiteral(", format=") +
                    QString::number(rate, 'f', 1) + QStringLiteral("Hz"));
  }
  if (!backlog_->admit(static_cast<int64_t>(pcm.size()), rate)) {
    if (std::optional<QString> line = backlogLog_.record(nowSeconds(), [] {
          return QStringLiteral(
              "audio backlog > 600ms \u2014 dropping chunk (playback queue over real-time budget)");
        })) {
      lines.push_back(std::move(*line));
    }
    return;
  }
  const double ms = static_cast<double>(pcm.size()) / rate * 1000.0;
  std::vector<float> samples(pcm.size());
  pcmToFloat(pcm, samples);
  // The completion runs on the speaker's thread; the account has its lock.
  engine_->schedule(std::move(samples), [backlog = backlog_, ms] { backlog->release(ms); });
}

}  // namespace kandro::calls
