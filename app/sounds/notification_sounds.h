// `NotificationSounds`: the app's sound module. Event sounds and previews
// play once; the incoming call's ring and the outgoing call's ringback loop
// until stopped. Every call reads the sound settings afresh. The chat and
// call view models and the sound settings screens play through it.
//
// Three slots hold what plays: the ring, the ringback and the newest one-shot
// sound. Putting a sound into a slot stops the one it held.
//
// Thread safety: main thread only (process-wide state without locks).
#pragma once

#include <memory>

#include "app/sounds/sound_catalog.h"
#include "app/sounds/sound_output.h"

namespace kandro::sounds {

class NotificationSounds {
 public:
  // Replaces the output (tests, machines without audio) and empties the
  // slots. Until this is called the Qt output is used.
  static void setOutput(std::unique_ptr<SoundOutput> output);

  // The event's chosen sound, once, when sounds are on.
  static void playSound(NotificationSoundEvent event);
  // The sound, once, at the stored volume, whatever the master switch says
  // (previews). `none` plays nothing and leaves the current one-shot alone.
  static void playChoice(SoundChoice choice);
  // Ends any ring, then loops the incoming-call choice when sounds are on.
  static void startRinging();
  static void stopRinging();
  // Ends any ringback, then loops "call_ringback" when sounds are on.
  static void playRingback();
  static void stopRingback();

  static bool isRinging();
  static bool isPlayingRingback();
};

}  // namespace kandro::sounds
