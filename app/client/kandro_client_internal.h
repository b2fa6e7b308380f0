// Pieces shared by the source files of KandroClient and its entry points; not
// for use outside app/client.
#pragma once

#include <functional>

namespace kandro::app {

// Runs `job` on the main thread after the caller returned; jobs posted from
// any threads run in the order they were posted. Without an application
// object there is no main thread and the job is dropped. Thread-safe.
void postToMainThread(std::function<void()> job);

}  // namespace kandro::app
