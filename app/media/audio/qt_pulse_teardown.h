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
// hand over to libpulse's own. Calls made under the lock already (ours) are
// unchanged: the lock is recursive. Calls on the loop's thread, libpulse's
// own among them, never take it (libpulse aborts when a loop's thread takes
// its own loop's lock), also in the moment after the loop's thread began and
// before libpulse has noted which thread it is: the program-wide
// `pa_threaded_mainloop_start` notes which loops are being started, and by
// which thread.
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
