// `SoundOutput`: what plays the app's sound files. The app uses the Qt
// sound-effect output; tests and machines without audio put in their own.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include <QString>

namespace kandro::sounds {

// One sound that is playing; destroying it stops it.
class PlayingSound {
 public:
  virtual ~PlayingSound() = default;
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts the sound file `resource` (a name without ".wav") at `volume`
  // (0...1), once or repeating until stopped. Null when the file is missing
  // or cannot be played.
  virtual std::unique_ptr<PlayingSound> play(const QString& resource, double volume, bool loop) = 0;
};

// Plays the sounds shipped in the app's resources with QSoundEffect.
std::unique_ptr<SoundOutput> makeQtSoundOutput();

}  // namespace kandro::sounds
