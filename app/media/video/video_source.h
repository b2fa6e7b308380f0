// The camera as the capture engine sees it: a device with its formats, an
// input that can be attached and given a format, and a running flag. Frames
// are I420 with a monotonic presentation time. The Qt Multimedia adapter is
// QtCameraSource; tests use a scripted source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/media/video/camera_picture.h"
#include "app/media/video/i420_frame.h"

namespace kandro::media {

struct CameraFormat {
  int32_t width = 0;
  int32_t height = 0;
  // The largest frame rate of each of the format's frame-rate ranges.
  std::vector<double> maxFrameRates;

  // The largest of maxFrameRates; 0 without ranges.
  double topFrameRate() const;
};

struct CameraDevice {
  std::string uniqueID;
  std::vector<CameraFormat> formats;
};

enum class CameraPosition { unspecified, back, front };
const char* toString(CameraPosition p);

struct CapturedFrame {
  CapturedFrame() = default;
  CapturedFrame(std::shared_ptr<const I420Frame> image, int64_t ptsUs)
      : image(std::move(image)), ptsUs(ptsUs) {}
  CapturedFrame(std::shared_ptr<const CameraPicture> picture, int64_t ptsUs)
      : ptsUs(ptsUs), picture(std::move(picture)) {}

  std::shared_ptr<const I420Frame> image;  // may be absent
  int64_t ptsUs = 0;                       // monotonic, microseconds
  // Instead of `image`, a frame not yet converted: whoever takes it writes
  // it at the size it needs.
  std::shared_ptr<const CameraPicture> picture;

  // The frame as I420 at the camera's size: `image`, else `picture`
  // converted; none when there is neither or the picture cannot be read.
  std::shared_ptr<const I420Frame> i420() const;
  // The camera's size; 0 × 0 without a frame.
  int width() const;
  int height() const;
};

// Thread safety: called on the engine's session queue only; the sink may be
// called on any thread.
class VideoSource {
 public:
  using FrameSink = std::function<void(CapturedFrame)>;

  virtual ~VideoSource() = default;
  // Opens the device as the input; false when it cannot be opened.
  virtual bool attach(const CameraDevice& device) = 0;
  virtual void detach() = 0;
  // Makes `format` the input's format at `fps` frames per second; the error's
  // description when the device refuses.
  virtual std::optional<std::string> setActiveFormat(const CameraFormat& format, int32_t fps) = 0;
  // Where frames go; none detaches the output.
  virtual void setFrameSink(FrameSink sink) = 0;
  virtual bool hasFrameSink() const = 0;
  virtual void startRunning() = 0;
  virtual void stopRunning() = 0;
  virtual bool isRunning() const = 0;
};

}  // namespace kandro::media
