// CallViewModel: the media of a call as far as the model keeps them — the
// media generation, the two watchdogs armed by every media start, and the
// bookkeeping of received frames that the watchdogs read.
#include <QPointer>

#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

void CallViewModel::startMedia(const QString& kind) {
  (void)kind;
  ++mediaGeneration_;
  {
    std::lock_guard<std::mutex> g(generationShadow_->lock);
    generationShadow_->value = mediaGeneration_;
  }
  didReceiveAnyMediaFrame_ = false;
  lastMediaFrameAt_.reset();
  // Lateness is judged afresh for every media start.
  const auto clock = [this] { return mediaNow(); };
  audioStalenessGuard_.emplace(kMediaStaleThresholdMs, clock);
  videoStalenessGuard_.emplace(kMediaStaleThresholdMs, clock);
  didLogFirstAcceptedAudioFrame_ = false;
  didLogFirstAcceptedVideoFrame_ = false;
  const int64_t generation = mediaGeneration_;
  QPointer<CallViewModel> self(this);
  noMediaWatchdog_ = deps_.clock->after(kNoMediaTimeoutSeconds, [self, generation] {
    if (self) self->noMediaTimedOut(generation);
  });
  midCallSilenceTimer_ = deps_.clock->every(kMidCallSilenceCheckInterval, [self, generation] {
    if (self) self->checkMidCallSilence(generation);
  });
}

void CallViewModel::stopMedia() {
  midCallSilenceTimer_.reset();
  remoteStreamID_.reset();
  didLogFirstReceivedFrame_ = false;
  staleAudioLog_.reset();
  staleVideoLog_.reset();
}

std::chrono::steady_clock::time_point CallViewModel::mediaNow() const {
  return deps_.mediaClock ? deps_.mediaClock() : std::chrono::steady_clock::now();
}

bool CallViewModel::acceptInTime(std::optional<media::MediaStalenessGuard>& guard,
                                 CallDropLog& dropLog, bool& loggedFirst, uint32_t timestampMs,
                                 const char* kind) {
  if (!guard) return true;
  const media::MediaStalenessGuard::Verdict v = guard->check(timestampMs);
  const auto whole = [](double ms) { return static_cast<int64_t>(ms); };
  if (v.stale) {
    const double uptime = std::chrono::duration<double>(mediaNow().time_since_epoch()).count();
    const std::optional<double> baseline = guard->baselineMs();
    if (std::optional<QString> line = dropLog.record(uptime, [&] {
          return QStringLiteral(
                     "dropped stale %1 frame: driftMs=%2 gapMs=%3 offsetMs=%4 maxStaleMs=700")
              .arg(QLatin1String(kind))
              .arg(whole(v.driftMs))
              .arg(whole(v.offsetMs))
              .arg(whole(baseline.value_or(0)));
        })) {
      log(*line);
    }
    return false;
  }
  if (!loggedFirst) {
    loggedFirst = true;
    log(QStringLiteral("first accepted %1 frame: gapMs=%2 driftMs=%3")
            .arg(QLatin1String(kind))
            .arg(whole(v.offsetMs))
            .arg(whole(v.driftMs)));
  }
  return true;
}

void CallViewModel::receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                                      const QByteArray& bytes, int64_t generation) {
  (void)sequence;
  if (generation != mediaGeneration_ || !state_.isRunning()) return;
  // The peer's stream is the one its audio arrives on.
  if (!remoteStreamID_) {
    remoteStreamID_ = streamID;
  } else if (*remoteStreamID_ != streamID) {
    return;
  }
  if (!didLogFirstReceivedFrame_) {
    didLogFirstReceivedFrame_ = true;
    log(QStringLiteral("first remote audio frame RECEIVED: streamID=%1, bytes=%2")
            .arg(streamID)
            .arg(bytes.size()));
  }
  if (!acceptInTime(audioStalenessGuard_, staleAudioLog_, didLogFirstAcceptedAudioFrame_,
                    timestampMs, "audio")) {
    return;
  }
  didReceiveAnyMediaFrame_ = true;
  lastMediaFrameAt_ = deps_.clock->now();
}

void CallViewModel::receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                                      const QByteArray& bytes, int64_t generation) {
  (void)isKeyframe;
  (void)bytes;
  if (generation != mediaGeneration_ || !state_.isRunning()) return;
  // Video never picks the peer's stream; once audio did, other streams go.
  if (remoteStreamID_ && *remoteStreamID_ != streamID) return;
  if (!acceptInTime(videoStalenessGuard_, staleVideoLog_, didLogFirstAcceptedVideoFrame_,
                    timestampMs, "video")) {
    return;
  }
  didReceiveAnyMediaFrame_ = true;
  lastMediaFrameAt_ = deps_.clock->now();
}

}  // namespace kandro::calls
