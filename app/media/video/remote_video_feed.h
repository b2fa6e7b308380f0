// The peer's video on screen. RemoteVideoFeed connects an H264Decoder to the
// QVideoSink of a VideoOutput (RemoteVideoView.qml): every decoded picture is
// copied once, from the decoder's planes into a YUV420P frame on the
// decoder's thread, and that frame is handed to the main thread and shown,
// one per picture, in arrival order. Setting the decoder again (every update of the screen)
// re-installs the callback, so a new call's decoder is picked up; a feed that
// is gone receives nothing more.
//
// Thread safety: a QObject of the main thread. Pictures arrive on the
// decoder's thread and reach the feed only through a queued call.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>
#include <mutex>

#include "app/media/video/h264_decoder.h"

namespace kandro::media {

// A decoder as QML passes it around.
class VideoDecoderHandle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the call's media")

 public:
  explicit VideoDecoderHandle(std::shared_ptr<H264Decoder> decoder, QObject* parent = nullptr)
      : QObject(parent), decoder_(std::move(decoder)) {}
  const std::shared_ptr<H264Decoder>& decoder() const { return decoder_; }

 private:
  std::shared_ptr<H264Decoder> decoder_;
};

class RemoteVideoFeed : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
  Q_PROPERTY(kandro::media::VideoDecoderHandle* decoder READ decoder WRITE setDecoder NOTIFY
                 decoderChanged)
  Q_PROPERTY(int framesShown READ framesShown NOTIFY framesShownChanged)

 public:
  explicit RemoteVideoFeed(QObject* parent = nullptr);
  ~RemoteVideoFeed() override;

  QVideoSink* videoSink() const { return sink_; }
  void setVideoSink(QVideoSink* sink);
  VideoDecoderHandle* decoder() const { return decoder_; }
  void setDecoder(VideoDecoderHandle* decoder);
  int framesShown() const { return framesShown_; }

  // Shows one picture (main thread).
  void display(QVideoFrame frame, uint32_t timestampMs);

 signals:
  void videoSinkChanged();
  void decoderChanged();
  void framesShownChanged();

 private:
  // What the decoder's callback holds: the feed, cleared when it goes.
  struct Coordinator {
    std::mutex mu;
    RemoteVideoFeed* feed = nullptr;  // guarded by mu
  };

  QPointer<QVideoSink> sink_;
  QPointer<VideoDecoderHandle> decoder_;
  std::shared_ptr<Coordinator> coordinator_;
  int framesShown_ = 0;
};

}  // namespace kandro::media
