#include "app/media/video/remote_video_feed.h"

#include "app/media/video/video_frame_convert.h"

namespace kandro::media {

RemoteVideoFeed::RemoteVideoFeed(QObject* parent)
    : QObject(parent), coordinator_(std::make_shared<Coordinator>()) {
  coordinator_->feed = this;
}

RemoteVideoFeed::~RemoteVideoFeed() {
  std::lock_guard lk(coordinator_->mu);
  coordinator_->feed = nullptr;
}

void RemoteVideoFeed::setVideoSink(QVideoSink* sink) {
  if (sink_ == sink) return;
  sink_ = sink;
  emit videoSinkChanged();
}

void RemoteVideoFeed::setDecoder(VideoDecoderHandle* handle) {
  const bool changed = decoder_ != handle;
  decoder_ = handle;
  if (handle && handle->decoder()) {
    std::weak_ptr<Coordinator> weak = coordinator_;
    handle->decoder()->setOnDecodedPlanes([weak](const I420Planes& picture, uint32_t timestampMs) {
      const auto c = weak.lock();
      if (!c) return;
      std::lock_guard lk(c->mu);
      if (!c->feed) return;
      // The decoder's planes go straight into the frame the sink shows, here
      // on the decoder's thread: the main thread only hands it over.
      QVideoFrame frame = videoFrameFromPlanes(picture);
      if (!frame.isValid()) return;
      // Queued: the feed is only touched on its own thread, and an event for
      // a feed deleted meanwhile is discarded with it.
      QMetaObject::invokeMethod(
          c->feed,
          [feed = c->feed, frame = std::move(frame), timestampMs]() mutable {
            feed->display(std::move(frame), timestampMs);
          },
          Qt::QueuedConnection);
    });
  }
  if (changed) emit decoderChanged();
}

void RemoteVideoFeed::display(QVideoFrame frame, uint32_t timestampMs) {
  if (!sink_ || !frame.isValid()) return;
  frame.setStartTime(static_cast<qint64>(timestampMs) * 1000);
  sink_->setVideoFrame(frame);
  ++framesShown_;
  emit framesShownChanged();
}

}  // namespace kandro::media
