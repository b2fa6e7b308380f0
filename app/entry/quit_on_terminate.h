// A termination request (SIGTERM: a session that logs out, a system that
// shuts down, `kill`) quits the app the way its Quit command does, so that
// what runs on quitting (closing the client's connection) runs then too.
//
// Thread safety: install once, on the main thread, after the application
// object exists.
#pragma once

namespace kandro::entry {

void quitOnTerminate();

}  // namespace kandro::entry
