// The system's default microphone as a Qt Multimedia device. Qt 6.4's
// PulseAudio backend marks no source as the default and answers the first
// one it lists, whatever the sound server's default source is; the default
// source's name is asked of the sound server itself, and the Qt device of
// that name is the default. Where no PulseAudio server answers (or it names
// a source Qt does not list), Qt's own default stands.
//
// Thread safety: the thread that uses Qt Multimedia (the main thread in the
// app); each call opens a short connection of its own to the sound server,
// given at most a second to answer.
#pragma once

#include <QAudioDevice>
#include <QByteArray>

#include <optional>

namespace kandro::media {

// The name of the sound server's default source ("alsa_input.…"), or none
// when no PulseAudio server answers.
std::optional<QByteArray> pulseDefaultSourceName();

// The device of the sound server's default source among Qt's inputs, else
// Qt's default input (null when there is none).
QAudioDevice systemDefaultAudioInput();

}  // namespace kandro::media
