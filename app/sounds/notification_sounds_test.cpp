#include "app/sounds/notification_sounds.h"

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>

#include "app/platform/app_paths.h"
#include "app/sounds/fake_sound_output.h"

namespace kandro::sounds {
namespace {

using testing::FakeSoundOutput;
using testing::Played;

class NotificationSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::openUserSettings()->clear();
    auto out = std::make_unique<FakeSoundOutput>(log);
    fake = out.get();
    NotificationSounds::setOutput(std::move(out));
  }
  void TearDown() override {
    NotificationSounds::setOutput(std::make_unique<FakeSoundOutput>(log));
    app::openUserSettings()->clear();
  }
  static void store(const QString& key, const QVariant& value) {
    app::openUserSettings()->setValue(key, value);
  }
  std::vector<QString> playingNow() const {
    std::vector<QString> names;
    for (const auto& p : *log) {
      if (p.playing) names.push_back(p.resource);
    }
    return names;
  }

  std::shared_ptr<std::vector<Played>> log = std::make_shared<std::vector<Played>>();
  FakeSoundOutput* fake = nullptr;
};

TEST_F(NotificationSoundsTest, EventsWithNothingStoredPlayTheirDefaults) {
  struct Case {
    NotificationSoundEvent event;
    const char* resource;
  };
  const std::array cases = {
      Case{NotificationSoundEvent::message, "message_received"},
      Case{NotificationSoundEvent::messageSent, "message_sent"},
      Case{NotificationSoundEvent::callEnded, "call_end"},
      Case{NotificationSoundEvent::incomingCall, "call_ring"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    log->clear();
    NotificationSounds::playSound(c.event);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ((*log)[0].resource, QString(c.resource));
    EXPECT_DOUBLE_EQ((*log)[0].volume, 0.8);
    EXPECT_FALSE((*log)[0].loop);
  }
  log->clear();
  NotificationSounds::startRinging();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0].resource, QString("call_ring"));
  EXPECT_TRUE((*log)[0].loop);
  NotificationSounds::playRingback();
  EXPECT_EQ(log->back().resource, QString("call_ringback"));
  EXPECT_TRUE(log->back().loop);
}

TEST_F(NotificationSoundsTest, StoredChoicesAndVolume) {
  store("kandro_sound_choice_message", "chime");
  store("kandro_sound_choice_messageSent", "Chime");  // not a raw value: the default
  store("kandro_notification_volume", 0.25);
  NotificationSounds::playSound(NotificationSoundEvent::message);
  NotificationSounds::playSound(NotificationSoundEvent::messageSent);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0].resource, QString("chime"));
  EXPECT_EQ((*log)[1].resource, QString("message_sent"));
  EXPECT_DOUBLE_EQ((*log)[1].volume, 0.25);
  // The second one-shot replaced the first.
  EXPECT_EQ(playingNow(), std::vector<QString>{"message_sent"});
}

// A sound plays for each incoming message: it reads the settings without
// opening their file, and follows each change the app makes.
TEST_F(NotificationSoundsTest, ASoundPerMessageFollowsChangesWithoutReadingTheFile) {
  store("kandro_sound_choice_message", "chime");
  NotificationSounds::playSound(NotificationSoundEvent::message);
  const QString file = app::openUserSettings()->fileName();
  ASSERT_TRUE(QFile::remove(file));
  NotificationSounds::playSound(NotificationSoundEvent::message);
  store("kandro_notification_volume", 0.5);
  NotificationSounds::playSound(NotificationSoundEvent::message);
  ASSERT_EQ(log->size(), 3u);
  EXPECT_EQ((*log)[1].resource, QString("chime")) << "the file was read again";
  EXPECT_DOUBLE_EQ((*log)[2].volume, 0.5);
}

TEST_F(NotificationSoundsTest, MasterOffSilencesAllButPreviews) {
  store("kandro_notifications_sound_enabled", false);
  NotificationSounds::playSound(NotificationSoundEvent::message);
  NotificationSounds::startRinging();
  NotificationSounds::playRingback();
  EXPECT_TRUE(log->empty());
  EXPECT_FALSE(NotificationSounds::isRinging());
  NotificationSounds::playChoice(SoundChoice::pluck);
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0].resource, QString("snd_pluck"));
}

TEST_F(NotificationSoundsTest, IncomingChoiceNoneRingsNothing) {
  store("kandro_sound_choice_incomingCall", "none");
  NotificationSounds::startRinging();
  EXPECT_TRUE(log->empty());
  EXPECT_FALSE(NotificationSounds::isRinging());
  NotificationSounds::stopRinging();
  NotificationSounds::stopRingback();
}

TEST_F(NotificationSoundsTest, RestartsKeepOneRingAndNoneKeepsTheOneShot) {
  NotificationSounds::startRinging();
  NotificationSounds::startRinging();
  EXPECT_EQ(playingNow(), std::vector<QString>{"call_ring"});
  EXPECT_EQ(log->size(), 2u);
  NotificationSounds::stopRinging();
  EXPECT_TRUE(playingNow().empty());

  NotificationSounds::playChoice(SoundChoice::glass);
  NotificationSounds::playChoice(SoundChoice::none);
  EXPECT_EQ(playingNow(), std::vector<QString>{"snd_glass"});

  NotificationSounds::playRingback();
  NotificationSounds::stopRingback();
  EXPECT_FALSE(NotificationSounds::isPlayingRingback());
  EXPECT_EQ(playingNow(), std::vector<QString>{"snd_glass"});
}

TEST_F(NotificationSoundsTest, MissingFileLeavesSlotsAsTheyWere) {
  NotificationSounds::playChoice(SoundChoice::tick);
  fake->missing = "chime";
  NotificationSounds::playChoice(SoundChoice::chime);
  EXPECT_EQ(playingNow(), std::vector<QString>{"snd_tick"});
  fake->missing = "call_ring";
  NotificationSounds::startRinging();
  EXPECT_FALSE(NotificationSounds::isRinging());
}

TEST(SoundCatalogTest, ChoicesRoundTripAndKeys) {
  for (int i = 0; i < kSoundChoiceCount; ++i) {
    const SoundChoice c = soundChoiceAt(i);
    EXPECT_EQ(soundChoiceFromRaw(rawValue(c)), c);
  }
  EXPECT_FALSE(resourceName(SoundChoice::none).has_value());
  EXPECT_EQ(resourceName(SoundChoice::rise), QString("snd_rise"));
  EXPECT_EQ(displayName(SoundChoice::marimba), QString("Marimba"));
  EXPECT_EQ(choiceKey(NotificationSoundEvent::incomingCall),
            QString("kandro_sound_choice_incomingCall"));
  EXPECT_EQ(vibrationKey(NotificationSoundEvent::callEnded),
            QString("kandro_vibration_enabled_callEnded"));
}

}  // namespace
}  // namespace kandro::sounds
