#include "app/sounds/notification_sounds.h"

#include <QCoreApplication>

#include "app/platform/app_paths.h"

namespace kandro::sounds {

namespace {

struct PlaybackSlots {
  std::unique_ptr<SoundOutput> output;
  std::unique_ptr<PlayingSound> ring;
  std::unique_ptr<PlayingSound> ringback;
  std::unique_ptr<PlayingSound> effect;
};

PlaybackSlots& playback() {
  static PlaybackSlots s;
  return s;
}

// Sounds still held when the application object goes are let go with it: a
// Qt sound effect must not outlive the application, whose sample cache is
// gone by the time static objects are destroyed (freeing one then damaged
// the heap at exit).
void releaseWithTheApplication() {
  PlaybackSlots& s = playback();
  s.ring.reset();
  s.ringback.reset();
  s.effect.reset();
  s.output.reset();
  // What those handed to deleteLater() goes now: no event loop runs after
  // this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SoundOutput& output() {
  PlaybackSlots& s = playback();
  if (!s.output) {
    s.output = makeQtSoundOutput();
    static const bool registered = [] {
      qAddPostRoutine(releaseWithTheApplication);
      return true;
    }();
    (void)registered;
  }
  return *s.output;
}

}  // namespace

void NotificationSounds::setOutput(std::unique_ptr<SoundOutput> output) {
  PlaybackSlots& s = playback();
  s.ring.reset();
  s.ringback.reset();
  s.effect.reset();
  s.output = std::move(output);
}

void NotificationSounds::playChoice(SoundChoice choice) {
  const auto resource = resourceName(choice);
  if (!resource) {
    return;
  }
  auto sound = output().play(*resource, soundVolume(app::userSettingsForReading()), false);
  if (sound) {
    playback().effect = std::move(sound);
  }
}

void NotificationSounds::playSound(NotificationSoundEvent event) {
  const QSettings& settings = app::userSettingsForReading();
  if (!soundsEnabled(settings)) {
    return;
  }
  playChoice(storedChoice(settings, event));
}

void NotificationSounds::startRinging() {
  stopRinging();
  const auto settings = app::openUserSettings();
  if (!soundsEnabled(*settings)) {
    return;
  }
  const auto resource = resourceName(storedChoice(*settings, NotificationSoundEvent::incomingCall));
  if (!resource) {
    return;
  }
  playback().ring = output().play(*resource, soundVolume(*settings), true);
}

void NotificationSounds::stopRinging() { playback().ring.reset(); }

void NotificationSounds::playRingback() {
  stopRingback();
  const auto settings = app::openUserSettings();
  if (!soundsEnabled(*settings)) {
    return;
  }
  playback().ringback =
      output().play(QLatin1String(kRingbackResource), soundVolume(*settings), true);
}

void NotificationSounds::stopRingback() { playback().ringback.reset(); }

bool NotificationSounds::isRinging() { return playback().ring != nullptr; }
bool NotificationSounds::isPlayingRingback() { return playback().ringback != nullptr; }

}  // namespace kandro::sounds
