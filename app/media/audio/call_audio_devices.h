// The microphone and speaker of calls. Where a PulseAudio server answers
// (PulseAudio itself or PipeWire's PulseAudio server), the server's default
// source and sink as streams of the PulseAudio connection of `pulse`, both
// served by its one audio thread (PulseAudioInput, PulseAudioOutput);
// elsewhere Qt Multimedia's default devices (QtAudioInput, QtAudioOutput).
//
// Thread safety: the thread that owns the devices (the main thread in the
// app); asking may wait up to a second for the sound server to answer.
#pragma once

#include <memory>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/audio_output.h"

namespace kandro::media {

class PulseConnector;

struct CallAudioDevices {
  std::unique_ptr<AudioInput> microphone;
  std::unique_ptr<AudioOutput> speaker;
};

CallAudioDevices makeCallAudioDevices(PulseConnector& pulse);

}  // namespace kandro::media
