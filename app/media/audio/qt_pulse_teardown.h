// Qt Multimedia's PulseAudio engines let go of their sound-server connection
// in the program's exit handlers: they disconnect and drop the connection
// from the exiting thread without taking the lock of their PulseAudio thread,
// while that thread may be handling the same connection (an answer or a
// device change that came in just then). libpulse then aborts, or the heap
// is damaged, now and then at exit.
//
// This file's program-wide `pa_context_disconnect` and `pa_context_unref`
// take the lock of the connection's threaded main loop when they are called
// from outside that loop's thread, as libpulse asks of every caller, and then
// hand over to libpulse's own. Calls made under the lock already (ours) or on
// the loop's thread are unchanged: the lock is recursive.
//
// Thread safety: the wrappers may be called from any thread.
#pragma once

namespace kandro::media {

#ifdef KANDRO_HAVE_LIBPULSE
// Does nothing at run time. The Qt devices call it, so that the wrappers are
// part of every program that uses them.
void guardQtPulseTeardown();
#else
inline void guardQtPulseTeardown() {}
#endif

}  // namespace kandro::media
