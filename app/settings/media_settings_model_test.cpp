#include "app/settings/media_settings_model.h"

#include <array>

#include <gtest/gtest.h>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/settings/fake_media_devices.h"

namespace kandro::settings {
namespace {

using testing::FakeMediaDevices;

const Camera kBuiltIn{"cam-built-in", "Built-in Camera"};
const Camera kUsb{"cam-usb", "USB Camera"};

class MediaSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::openUserSettings()->clear();
    devices->microphone = Microphone{"Headset Microphone", 48000};
    devices->cameraList = {kBuiltIn, kUsb};
    setMediaDeviceSource(devices);
  }
  void TearDown() override {
    setMediaDeviceSource(nullptr);
    app::openUserSettings()->clear();
  }
  static QVariant stored() { return app::openUserSettings()->value(app::stored::kCameraId.key); }

  std::shared_ptr<FakeMediaDevices> devices = std::make_shared<FakeMediaDevices>();
};

TEST(FormatRate, WholeKilohertzWithoutDecimalsOthersWithOne) {
  struct Case {
    double hz;
    const char* text;
  };
  const std::array cases{
      Case{48000, "48 kHz"}, Case{44100, "44.1 kHz"}, Case{22050, "22.1 kHz"},
      Case{96000, "96 kHz"}, Case{16000, "16 kHz"},   Case{8000, "8 kHz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(formatRate(c.hz), QString(c.text));
  }
}

TEST_F(MediaSettingsTest, PreferredCameraFallsBackWithoutRewritingTheChoice) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    std::vector<Camera> connected;
    std::optional<Camera> expected;
  };
  const std::array cases{
      Case{"unset", std::nullopt, {kBuiltIn, kUsb}, kBuiltIn},
      Case{"empty", QString(), {kBuiltIn, kUsb}, kBuiltIn},
      Case{"present, not the default", "cam-usb", {kBuiltIn, kUsb}, kUsb},
      Case{"unplugged", "cam-usb", {kBuiltIn}, kBuiltIn},
      Case{"unplugged, no camera left", "cam-usb", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::openUserSettings()->clear();
    if (c.stored) app::openUserSettings()->setValue(app::stored::kCameraId.name(), *c.stored);
    devices->cameraList = c.connected;
    EXPECT_EQ(preferredCamera(), c.expected);
    if (c.stored) {
      EXPECT_EQ(stored().toString(), *c.stored);
    } else {
      EXPECT_FALSE(stored().isValid());
    }
  }
}

TEST_F(MediaSettingsTest, MicrophoneRowsAndTheRateNote) {
  struct Case {
    const char* name;
    std::optional<Microphone> microphone;
    const char* shownName;
    const char* note;
  };
  const std::array cases{
      Case{"at the calls' rate", Microphone{"Headset", 48000}, "Headset", ""},
      Case{"44.1 kHz", Microphone{"Webcam Mic", 44100}, "Webcam Mic",
           "This microphone runs at 44.1 kHz; calls convert it to 48 kHz."},
      Case{"96 kHz", Microphone{"Studio", 96000}, "Studio",
           "This microphone runs at 96 kHz; calls convert it to 48 kHz."},
      Case{"none", std::nullopt, "\u2014", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices->microphone = c.microphone;
    MediaSettingsModel m;
    EXPECT_EQ(m.microphoneName(), QString::fromUtf8(c.shownName));
    EXPECT_EQ(m.rateNote(), QString(c.note));
    EXPECT_EQ(m.sampleRateText(), QString("48 kHz"));
    EXPECT_EQ(m.microphoneAllowed(), c.microphone.has_value());
  }
}

TEST_F(MediaSettingsTest, PickerListsTheCamerasAndStoresTheChoice) {
  MediaSettingsModel m;
  EXPECT_EQ(m.cameraNames(), (QStringList{"System default", "Built-in Camera", "USB Camera"}));
  EXPECT_EQ(m.cameraIds(), (QStringList{"", "cam-built-in", "cam-usb"}));
  EXPECT_EQ(m.cameraIndex(), 0);
  EXPECT_TRUE(m.cameraAllowed());

  m.setCameraId("cam-usb");
  EXPECT_EQ(stored().toString(), QString("cam-usb"));
  EXPECT_EQ(m.cameraIndex(), 2);
  EXPECT_EQ(preferredCamera(), kUsb);

  // Unplugged: no entry is marked, the choice stays stored, and the camera
  // comes back with the next refresh.
  devices->cameraList = {kBuiltIn};
  m.refresh();
  EXPECT_EQ(m.cameraIndex(), -1);
  EXPECT_EQ(stored().toString(), QString("cam-usb"));
  devices->cameraList = {kBuiltIn, kUsb};
  m.refresh();
  EXPECT_EQ(m.cameraIndex(), 2);

  devices->cameraList = {};
  m.refresh();
  EXPECT_FALSE(m.cameraAllowed());
  EXPECT_EQ(m.cameraNames(), QStringList{"System default"});
}

TEST_F(MediaSettingsTest, AStoredChoiceIsReadWhenThePageOpens) {
  app::openUserSettings()->setValue(app::stored::kCameraId.name(), "cam-usb");
  MediaSettingsModel m;
  EXPECT_EQ(m.cameraId(), QString("cam-usb"));
  EXPECT_EQ(m.cameraIndex(), 2);
}

}  // namespace
}  // namespace kandro::settings
