// The display going away (the X server dies, the desktop session ends) ends
// the app at once, with the status Qt gives such an end (1).
//
// Qt's X11 platform ends the process itself when its connection breaks: it
// warns "The X11 connection broke …" and calls exit(1) from inside the event
// loop. exit() then runs the static destructors while the app's threads (the
// client's network threads, the emoji catalogue, media) still run and read
// what is being freed; the process died of a corrupted heap instead of
// leaving. Nothing is owed on the way out — what the store wrote is durable
// — so the end skips the destructors once the warning has been written.
//
// Thread safety: install once, on the main thread, after the application
// object exists.
#pragma once

namespace kandro::entry {

void endAtOnceWhenTheDisplayIsLost();

}  // namespace kandro::entry
