// `CallMediaDevices`: what the media of a call run on — a new audio engine
// over the microphone and the speaker for every call, the camera, and the
// SDK's table of video quality steps. The app's devices are Qt Multimedia's
// (`makeQtCallMediaDevices`); the tests and the benchmark hand in stand-ins.
//
// Thread safety: called on the main thread; the camera and the table are
// then used by the video capture engine from its own threads.
#pragma once

#include <memory>
#include <optional>

#include <QStringList>

#include "app/media/audio/duplex_audio_engine.h"
#include "app/media/video/video_call_port.h"
#include "app/media/video/video_source.h"

namespace kandro::media {
class PulseConnector;
}

namespace kandro::calls {

class CallMediaDevices {
 public:
  virtual ~CallMediaDevices() = default;
  // The engine of one call; none when no audio device can be used.
  virtual std::unique_ptr<media::DuplexAudioEngine> makeAudioEngine() = 0;
  // The camera and the quality table, both outliving the devices' owner;
  // none: calls send no video.
  virtual media::VideoSource* camera() = 0;
  virtual const media::VideoQualityTable* qualityTable() = 0;
  // The camera to open: the user's choice, else the default one.
  virtual std::optional<media::CameraDevice> preferredCamera() = 0;
  // Asked when a call starts to ring or to dial: whether the microphone (and
  // for a video call the camera) can be used. The desktop has no access
  // prompt; the answer is only lines for the call log.
  virtual QStringList checkCaptureAccess(bool /*video*/) { return {}; }
};

// The system's default input and output (on the PulseAudio connection of
// `pulse` where a server answers, which must outlive the devices) with the
// WebRTC echo canceller, the Qt camera, and the SDK's quality table.
std::shared_ptr<CallMediaDevices> makeQtCallMediaDevices(media::PulseConnector& pulse);

}  // namespace kandro::calls
