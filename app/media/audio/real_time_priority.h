// The scheduling of the audio threads that must keep time: the sound
// server's loop thread that the speaker pulls on and the microphone taps on,
// and the jitter buffer's thread that hands decoded audio to the player.
// On a busy machine an ordinary thread can wait 50-100 ms for a processor,
// longer than the player and the device hold, and the speaker runs dry.
//
// Each asks for the lowest real-time priority: above every ordinary thread,
// below the sound server's own (5 by its defaults). Only threads that run
// in short bursts and then sleep may ask: a real-time thread that kept a
// processor busy would starve the rest of the app. Threads and processes it
// starts later get ordinary scheduling again. Where the system refuses
// (no privilege, no limit granted) the thread keeps its ordinary scheduling.
//
// A library's audio thread that the app cannot run code on (Qt's own
// PulseAudio client loop, which carries the Qt speaker's writes to the sound
// server and its requests back) is asked for by its name instead.
//
// Thread safety: askForRealTimePriority acts on the calling thread only;
// askForRealTimePriorityOfThreadsNamed on the threads of this process it
// finds, from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kandro::media {

inline constexpr int kAudioThreadPriority = 1;

// Answers whether the calling thread now has real-time scheduling.
bool askForRealTimePriority();

// The same for every thread of this process named `name` (as the system
// shows it, at most 15 characters); answers how many now have it.
size_t askForRealTimePriorityOfThreadsNamed(std::string_view name);

}  // namespace kandro::media
