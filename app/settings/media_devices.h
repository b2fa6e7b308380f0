// What the "Microphone and Camera" page and the camera choice of video calls
// read of the machine: the default input device with its rate and the
// cameras. `MediaDeviceSource` is the seam: the app reads Qt Multimedia,
// tests hand in a fixed list.
//
// The chosen camera is stored under "mac.cameraId" in the user settings (the
// empty text: the system's default camera). `preferredCamera` never rewrites
// it: a chosen camera that is unplugged gives the default until it is back.
//
// Thread safety: the sources hold no state and the free functions may run on
// any thread; `setMediaDeviceSource` belongs to start-up and tests (main
// thread, before the page or a call asks).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

namespace kandro::settings {
// The rate calls convert the microphone's audio to.
inline constexpr double kCallSampleRate = 48000.0;

struct Microphone {
  QString name;
  double sampleRate = 0;  // Hz
};

struct Camera {
  QString id;  // the device's unique id, the stored value
  QString name;
  bool operator==(const Camera&) const = default;
};

class MediaDeviceSource {
 public:
  virtual ~MediaDeviceSource() = default;
  // The default input device; none when there is none or it cannot be read.
  virtual std::optional<Microphone> defaultMicrophone() const = 0;
  // The cameras in the order the system lists them.
  virtual std::vector<Camera> cameras() const = 0;
  // The system's default camera; none without cameras.
  virtual std::optional<Camera> defaultCamera() const = 0;
};

// Qt Multimedia's default input, its preferred format and the video inputs.
class QtMediaDeviceSource : public MediaDeviceSource {
 public:
  std::optional<Microphone> defaultMicrophone() const override;
  std::vector<Camera> cameras() const override;
  std::optional<Camera> defaultCamera() const override;
};

// The source the page and `preferredCamera()` read; Qt Multimedia until
// replaced. A null source puts the Qt one back.
void setMediaDeviceSource(std::shared_ptr<const MediaDeviceSource> source);
std::shared_ptr<const MediaDeviceSource> mediaDeviceSource();

// A rate in Hz as kHz: whole values without decimals ("48 kHz"), others with
// one ("44.1 kHz", 22050 → "22.1 kHz").
QString formatRate(double hz);

// The stored camera when it is connected, else the default camera (none
// without cameras).
std::optional<Camera> preferredCamera(const MediaDeviceSource& source);
std::optional<Camera> preferredCamera();

}  // namespace kandro::settings
