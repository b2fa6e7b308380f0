#include "app/settings/sound_settings_model.h"

#include <array>

#include <gtest/gtest.h>

#include "app/platform/app_paths.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"

namespace kandro::settings {
namespace {

using sounds::NotificationSounds;
using sounds::testing::FakeSoundOutput;
using sounds::testing::Played;

class SoundSettingsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::openUserSettings()->clear();
    NotificationSounds::setOutput(std::make_unique<FakeSoundOutput>(log));
  }
  void TearDown() override { app::openUserSettings()->clear(); }
  static QVariant stored(const QString& key) { return app::openUserSettings()->value(key); }
  static void store(const QString& key, const QVariant& v) {
    app::openUserSettings()->setValue(key, v);
  }

  std::shared_ptr<std::vector<Played>> log = std::make_shared<std::vector<Played>>();
};

TEST_F(SoundSettingsModelTest, NothingStoredShowsTheDefaults) {
  SoundSettingsModel m;
  EXPECT_TRUE(m.notificationsSoundEnabled());
  EXPECT_DOUBLE_EQ(m.volume(), 0.8);
  EXPECT_EQ(m.vibrationState(), QString("allOn"));
  EXPECT_EQ(m.eventSoundNames(), (QStringList{"Kandro", "Kandro Sent", "Call Ring", "Call End"}));
  EXPECT_EQ(m.eventTitles(), (QStringList{"New Message", "Message Sent", "Incoming Call",
                                          "Call Ended / Cancelled"}));
  EXPECT_EQ(m.soundNames().size(), 19);
  EXPECT_EQ(m.soundNames().last(), QString("None (Silent)"));
}

TEST_F(SoundSettingsModelTest, MasterVibrationFollowsTheFourFlags) {
  struct Case {
    const char* name;
    std::array<bool, 4> flags;
    const char* state;
  };
  const std::array cases = {
      Case{"all on", {true, true, true, true}, "allOn"},
      Case{"one off", {true, false, true, true}, "partial"},
      Case{"one on", {false, false, true, false}, "partial"},
      Case{"all off", {false, false, false, false}, "allOff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::openUserSettings()->clear();
    for (size_t i = 0; i < 4; ++i) {
      store(sounds::vibrationKey(sounds::kAllEvents[i]), c.flags[i]);
    }
    SoundSettingsModel m;
    EXPECT_EQ(m.vibrationState(), QString(c.state));
  }
  // From partial the master switch turns every flag on and stores all four.
  SoundSettingsModel m;
  m.setAllVibrations(true);
  EXPECT_EQ(m.vibrationState(), QString("allOn"));
  for (auto event : sounds::kAllEvents) {
    EXPECT_EQ(stored(sounds::vibrationKey(event)), QVariant(true));
  }
  m.setVibration(1, false);
  EXPECT_EQ(m.vibrationState(), QString("partial"));
  EXPECT_EQ(stored("kandro_vibration_enabled_messageSent").toBool(), false);
}

TEST_F(SoundSettingsModelTest, ChoosingASoundStoresAndPreviewsIt) {
  store("kandro_sound_choice_message", "Chime");  // no raw value: the default shows
  SoundSettingsModel m;
  EXPECT_EQ(m.eventSoundNames().first(), QString("Kandro"));
  EXPECT_EQ(stored("kandro_sound_choice_message"), QVariant("Chime"));

  m.setChoice(0, static_cast<int>(sounds::SoundChoice::marimba));
  EXPECT_EQ(stored("kandro_sound_choice_message"), QVariant("marimba"));
  EXPECT_EQ(m.eventChoices().first(), static_cast<int>(sounds::SoundChoice::marimba));
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ(log->back().resource, QString("snd_marimba"));

  m.setChoice(2, static_cast<int>(sounds::SoundChoice::none));
  EXPECT_EQ(stored("kandro_sound_choice_incomingCall"), QVariant("none"));
  EXPECT_EQ(m.eventSoundNames()[2], QString("None (Silent)"));
  EXPECT_EQ(log->size(), 1u);
}

TEST_F(SoundSettingsModelTest, VolumeIsStoredAtDragEdgesAndPreviewedWhileSoundsAreOff) {
  SoundSettingsModel m;
  m.setNotificationsSoundEnabled(false);
  EXPECT_EQ(stored("kandro_notifications_sound_enabled"), QVariant(false));
  m.volumeDragStarted();
  EXPECT_DOUBLE_EQ(stored("kandro_notification_volume").toDouble(), 0.8);
  m.setVolume(0.3);
  EXPECT_DOUBLE_EQ(stored("kandro_notification_volume").toDouble(), 0.8);
  m.volumeDragEnded();
  EXPECT_DOUBLE_EQ(stored("kandro_notification_volume").toDouble(), 0.3);
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ(log->back().resource, QString("message_received"));
  EXPECT_DOUBLE_EQ(log->back().volume, 0.3);
}

}  // namespace
}  // namespace kandro::settings
