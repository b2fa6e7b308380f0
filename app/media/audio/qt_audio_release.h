// Lets go of a Qt audio device object (QAudioSource) from the main thread's
// event loop instead of at once. Qt's PulseAudio source runs the thread's
// pending events while it is destroyed: destroyed inside a caller's stop, it
// would run that caller's queued work (another ending of the same call, a
// click) in the middle of its state change. What
// the event loop has not reached when the application goes is destroyed with
// the application object.
//
// Thread safety: main thread only, like the devices.
#pragma once

class QObject;

namespace kandro::media {

// Takes ownership of `object` (none: nothing happens).
void releaseFromEventLoop(QObject* object);

}  // namespace kandro::media
