// The app's own sounds, synthesised from short recipes of decaying tones
// into 16-bit mono WAV files at 48 kHz. The build writes them once and
// ships them in the app's resources.
//
// Thread safety: pure functions, safe anywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kandro::sounds {

inline constexpr int kSynthRate = 48000;

// The names of every sound file the app ships (the eighteen resources of
// the sound choices and "call_ringback").
QStringList synthesisedSoundNames();
// The WAV file of `name`; empty for a name without a recipe.
QByteArray synthesiseWav(const QString& name);

}  // namespace kandro::sounds
