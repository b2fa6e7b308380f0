#include "app/calls/call_video.h"

#include <utility>

#include "app/calls/received_call_audio.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/qt_camera_source.h"
#include "app/media/video/video_capture_engine.h"

namespace kandro::calls {

CallVideo::CallVideo(Deps deps) : deps_(std::move(deps)) {
  if (!deps_.media || !deps_.media->camera() || !deps_.media->qualityTable()) return;
  media::VideoCaptureEngine::Deps videoDeps;
  videoDeps.source = deps_.media->camera();
  videoDeps.table = deps_.media->qualityTable();
  videoDeps.preferredCamera = [devices = deps_.media] { return devices->preferredCamera(); };
  videoDeps.ownerQueue = deps_.onMain;
  capture_ = std::make_unique<media::VideoCaptureEngine>(std::move(videoDeps));
  capture_->onCameraAttached = [this](const std::string& id) {
    cameraID_ = QString::fromStdString(id);
    cameraMissing_ = false;
    deps_.cameraChanged();
  };
  capture_->onCameraMissing = [this] {
    // Late news of a call whose media stopped changes nothing.
    if (mode_ == LocalVideoMode::off || cameraMissing_) return;
    cameraMissing_ = true;
    deps_.cameraChanged();
  };
  // The video engine logs from its own threads.
  capture_->logHandler = [onMain = deps_.onMain, log = deps_.log](const std::string& line) {
    onMain([log, line] { log(QString::fromStdString(line)); });
  };
}

CallVideo::~CallVideo() {
  capture_.reset();
  if (decoder_) decoder_->invalidate();
}

void CallVideo::startChecks(double maxStaleMs,
                            std::function<std::chrono::steady_clock::time_point()> clock) {
  stalenessGuard_.emplace(maxStaleMs, std::move(clock));
  loggedFirstAccepted_ = false;
}

void CallVideo::dropDecoder() {
  if (decoder_) decoder_->invalidate();
  decoder_.reset();
}

void CallVideo::start(uint32_t streamID, std::shared_ptr<media::VideoCallPort> port) {
  decoder_ = std::make_shared<media::H264Decoder>();
  mode_ = LocalVideoMode::front;
  // Without a capture there is no camera to find.
  cameraMissing_ = !capture_;
  if (capture_ && port) {
    capture_->switchCamera(media::CameraPosition::front);
    capture_->start(streamID, std::move(port));
  }
}

bool CallVideo::stop() {
  if (capture_) capture_->stop();
  const bool changed = cameraID_ || cameraMissing_ || mode_ != LocalVideoMode::off;
  cameraID_.reset();
  cameraMissing_ = false;
  mode_ = LocalVideoMode::off;
  stalenessGuard_.reset();
  return changed;
}

void CallVideo::cycleMode() {
  const auto sendFrom = [this](media::CameraPosition position) {
    if (!capture_) return;
    capture_->switchCamera(position);
    capture_->resume();
  };
  switch (mode_) {
    case LocalVideoMode::front:
      mode_ = LocalVideoMode::back;
      sendFrom(media::CameraPosition::back);
      break;
    case LocalVideoMode::back:
      mode_ = LocalVideoMode::off;
      if (capture_) capture_->pause();
      break;
    case LocalVideoMode::off:
      mode_ = LocalVideoMode::front;
      sendFrom(media::CameraPosition::front);
      break;
  }
}

bool CallVideo::inTime(uint32_t timestampMs, double nowSeconds) {
  std::vector<QString> lines;
  const bool inTime = acceptInTime(stalenessGuard_, staleLog_, loggedFirstAccepted_, timestampMs,
                                   "video", nowSeconds, lines);
  for (const QString& line : lines) deps_.log(line);
  return inTime;
}

void CallVideo::decode(const QByteArray& bytes, bool isKeyframe, uint32_t timestampMs, bool shown) {
  if (!decoder_) return;
  std::vector<uint8_t> picture(bytes.begin(), bytes.end());
  if (shown) {
    decoder_->decode(std::move(picture), isKeyframe, timestampMs);
  } else {
    decoder_->decodeUnshown(std::move(picture), isKeyframe, timestampMs);
  }
}

media::VideoDecoderHandle* CallVideo::remoteVideo() {
  if (!decoder_) return nullptr;
  if (!remoteVideoHandle_ || remoteVideoHandle_->decoder() != decoder_) {
    if (remoteVideoHandle_) remoteVideoHandle_->deleteLater();
    remoteVideoHandle_ = new media::VideoDecoderHandle(decoder_, deps_.handleParent);
  }
  return remoteVideoHandle_;
}

media::CameraSessionHandle* CallVideo::cameraSession() {
  auto* camera =
      deps_.media ? dynamic_cast<media::QtCameraSource*>(deps_.media->camera()) : nullptr;
  if (!camera) return nullptr;
  if (!cameraSessionHandle_) {
    cameraSessionHandle_ = new media::CameraSessionHandle(camera, deps_.handleParent);
  }
  return cameraSessionHandle_;
}

}  // namespace kandro::calls
