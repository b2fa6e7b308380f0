// The SDK calls of key verification runs, as E2EEVerifyStore makes them on
// its worker thread: start, accept, confirm (or refuse) and the verified mark
// of one peer, all through one client.
//
// clientVerifyCalls() wraps the client that the given status names at the
// moment it is asked (main thread); the wrapper keeps that client alive
// for the calls, which may run on any thread and block while the SDK works.
// A client closed in between answers as the SDK does for handle 0: no run id
// and false.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::encryption {

class VerifyCalls {
 public:
  virtual ~VerifyCalls() = default;
  // The new run's id; none when the SDK refused.
  virtual std::optional<std::string> start(const QString& peer) = 0;
  // Whether the SDK took the accept of the peer's run `runId`.
  virtual bool accept(const QString& peer, const QString& runId) = 0;
  // Whether the SDK took the answer; `match` false also ends a run.
  virtual bool confirm(const QString& peer, const QString& runId, bool match) = 0;
  // Whether the peer's current account key is the verified one.
  virtual bool peerVerified(const QString& peer) = 0;
};

// The calls through the client of `status`; null without one (none, or one
// whose handle is 0). Main thread only.
std::shared_ptr<VerifyCalls> clientVerifyCalls(const app::E2EEStatus& status);

}  // namespace kandro::encryption
