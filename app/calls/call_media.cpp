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
}

void CallViewModel::receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                                      const QByteArray& bytes, int64_t generation) {
  (void)sequence;
  (void)timestampMs;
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
  didReceiveAnyMediaFrame_ = true;
  lastMediaFrameAt_ = deps_.clock->now();
}

void CallViewModel::receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                                      const QByteArray& bytes, int64_t generation) {
  (void)timestampMs;
  (void)isKeyframe;
  (void)bytes;
  if (generation != mediaGeneration_ || !state_.isRunning()) return;
  // Video never picks the peer's stream; once audio did, other streams go.
  if (remoteStreamID_ && *remoteStreamID_ != streamID) return;
  didReceiveAnyMediaFrame_ = true;
  lastMediaFrameAt_ = deps_.clock->now();
}

}  // namespace kandro::calls
