// `CallVideo`: the video side of the calls, owned by `CallMedia` and made
// once with it. It holds the camera's capture engine (none without a camera
// and a quality table), the decoder of the peer's video during a video call,
// the self-view's camera choice, the lateness check of the received pictures
// with its drop lines, and the screens' handles of the decoder and the camera.
//
// Thread safety: main thread only. The capture engine posts its camera
// changes through the owner's queue and logs from its own threads through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/calls/call_drop_log.h"
#include "app/calls/call_media_devices.h"
#include "app/calls/call_state.h"
#include "app/media/prep/media_staleness_guard.h"
#include "app/media/video/local_preview_feed.h"
#include "app/media/video/remote_video_feed.h"

namespace kandro::media {
class H264Decoder;
class VideoCaptureEngine;
}  // namespace kandro::media

namespace kandro::calls {

class CallVideo {
 public:
  struct Deps {
    // The camera and its quality table; none: no capture engine.
    std::shared_ptr<CallMediaDevices> media;
    // Runs work on the main thread later; dropped with the owner.
    std::function<void(std::function<void()>)> onMain;
    // Main thread.
    std::function<void(const QString&)> log;
    // Main thread: the camera the capture attached (or found none) changed
    // `cameraID()` or `cameraMissing()`.
    std::function<void()> cameraChanged;
    // The parent of the screens' handles.
    QObject* handleParent = nullptr;
  };

  explicit CallVideo(Deps deps);
  // The capture goes first, then the decoder stops taking pictures.
  ~CallVideo();
  CallVideo(const CallVideo&) = delete;
  CallVideo& operator=(const CallVideo&) = delete;

  LocalVideoMode mode() const { return mode_; }
  // The camera the capture runs on; none while it runs on none.
  const std::optional<QString>& cameraID() const { return cameraID_; }
  // The running video call found no camera (none, or none that opens).
  bool cameraMissing() const { return cameraMissing_; }
  // The decoder of the peer's video during a video call; null otherwise.
  const std::shared_ptr<media::H264Decoder>& decoder() const { return decoder_; }
  media::VideoCaptureEngine* capture() const { return capture_.get(); }
  const CallDropLog& staleLog() const { return staleLog_; }
  CallDropLog& staleLog() { return staleLog_; }

  // --- a call's media start: lateness judged afresh, the previous decoder
  // stopped, then for a video call a new decoder and the front camera sending
  // on `port` as `streamID` (no port: nothing is sent).
  void startChecks(double maxStaleMs, std::function<std::chrono::steady_clock::time_point()> clock);
  void dropDecoder();
  void start(uint32_t streamID, std::shared_ptr<media::VideoCallPort> port);
  // --- a call's media stop, after the decoder left (`takeDecoder`): the
  // capture stops and the self-view goes off. Answers whether the screens'
  // video changed.
  std::shared_ptr<media::H264Decoder> takeDecoder() { return std::move(decoder_); }
  bool stop();

  // The self-view's choice goes front → back → off → front.
  void cycleMode();
  // Whether a picture taken at `timestampMs` is in time to be shown, its
  // lines logged; `nowSeconds` is the media clock.
  bool inTime(uint32_t timestampMs, double nowSeconds);
  // Hands a picture to the decoder, if any; one too late to be shown is
  // still decoded, the pictures after it being predicted from it.
  void decode(const QByteArray& bytes, bool isKeyframe, uint32_t timestampMs, bool shown);

  // The screens' handles: the peer's decoder (null without one), remade when
  // the decoder changes; the camera the self-view follows (null without one).
  media::VideoDecoderHandle* remoteVideo();
  media::CameraSessionHandle* cameraSession();

 private:
  Deps deps_;
  std::unique_ptr<media::VideoCaptureEngine> capture_;
  std::shared_ptr<media::H264Decoder> decoder_;
  LocalVideoMode mode_ = LocalVideoMode::front;
  std::optional<QString> cameraID_;
  bool cameraMissing_ = false;
  std::optional<media::MediaStalenessGuard> stalenessGuard_;
  CallDropLog staleLog_;
  bool loggedFirstAccepted_ = false;
  QPointer<media::VideoDecoderHandle> remoteVideoHandle_;
  QPointer<media::CameraSessionHandle> cameraSessionHandle_;
};

}  // namespace kandro::calls
