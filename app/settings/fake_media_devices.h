// A fixed device list in place of Qt Multimedia, for the tests of the
// "Microphone and Camera" page and of the camera choice.
//
// Thread safety: the fields are set before the source is handed out.
#pragma once

#include "app/settings/media_devices.h"

namespace kandro::settings::testing {

class FakeMediaDevices : public MediaDeviceSource {
 public:
  std::optional<Microphone> defaultMicrophone() const override { return microphone; }
  std::vector<Camera> cameras() const override { return cameraList; }
  std::optional<Camera> defaultCamera() const override {
    if (cameraList.empty()) return std::nullopt;
    return cameraList.front();
  }

  std::optional<Microphone> microphone;
  // The first one is the system's default.
  std::vector<Camera> cameraList;
};

}  // namespace kandro::settings::testing
