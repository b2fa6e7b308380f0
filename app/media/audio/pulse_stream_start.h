// The start and end of a PulseAudio stream of the call's devices: its state changes
// wake the owner thread that waits for it, and the wait ends with the
// stream ready or the reason it did not start, in the words the devices
// report ("no audio input device", "the audio output could not be opened").
//
// Thread safety: under the connection's lock; `waitForStream` on the owner
// thread (never the loop thread), `pulseStreamStateChanged` is the stream's
// state callback on the loop thread.
#pragma once

#include <optional>
#include <string>

#include "app/media/audio/pulse_connection.h"

struct pa_stream;

namespace kandro::media {

// The state callback; `connection` is the PulseConnection.
void pulseStreamStateChanged(pa_stream* stream, void* connection);

// Waits up to two seconds for `stream` (connected just before) to be ready;
// nothing when it is, else why not, for the "input" or the "output".
std::optional<std::string> waitForStream(PulseConnection& connection, pa_stream* stream,
                                         const std::string& side);

// Ends `stream`, if any: no callback of it runs after, and it is let go.
void releaseStream(pa_stream*& stream);

}  // namespace kandro::media
