// The speaker that voice notes play through. Where a PulseAudio server
// answers (PulseAudio itself or PipeWire's PulseAudio server), a stream of
// the PulseAudio connection of `pulse`, pulled on its audio thread as the
// call's speaker is, with a voice note's longer buffer; elsewhere Qt
// Multimedia's default output (refilled on the owner thread).
//
// Thread safety: the thread that owns the speaker (the main thread in the
// app); asking may wait up to a second for the sound server to answer.
#pragma once

#include <memory>

#include "app/media/audio/audio_output.h"

namespace kandro::media {

class PulseConnector;

std::unique_ptr<AudioOutput> makeVoiceNoteSpeaker(PulseConnector& pulse);

}  // namespace kandro::media
