// Helpers of the client wrapper tests: running the main thread's event loop
// until a condition holds, and the SDK's key state of a client.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "app/client/kandro_client.h"
#include "app/client/kandro_client_internal.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app::testing_support {

// Runs the main thread's events until `done` holds or `timeoutMs` passed;
// answers whether it holds. The timer only bounds each wait for events.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  QTimer tick;
  tick.start(20);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  return true;
}

// Runs every job that was posted to the main thread before this call.
inline void drainMainThread() {
  bool reached = false;
  postToMainThread([&reached] { reached = true; });
  pumpUntil([&reached] { return reached; });
}

// Closes every client and runs the main thread until each has closed. All are
// told to close before any wait: a client closed later would otherwise go on
// delivering to its handlers while the earlier ones close, and a test's
// handlers capture locals of the test body that are gone by its tear-down.
inline bool closeAllAndWait(const std::vector<std::shared_ptr<KandroClient>>& clients) {
  auto closed = std::make_shared<size_t>(0);
  for (const auto& c : clients) c->close([closed] { ++*closed; });
  return pumpUntil([&] { return *closed == clients.size(); });
}

// The SDK's key state of `client`'s user ("ready" once its keys can be used);
// "" when the SDK answers nothing.
inline std::string e2eeStateOf(const KandroClient& client) {
  char* state = Kandro_E2EEState(client.handle());
  std::string out = state != nullptr ? state : "";
  Kandro_FreeString(state);
  return out;
}

}  // namespace kandro::app::testing_support
