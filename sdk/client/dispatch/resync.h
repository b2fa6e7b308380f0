// Resync: the history resync of one client on the connection. ResyncState
// (resync_state.h) keeps the cursors and builds the requests; Resync queues
// them, and queues the follow-up request that a page acknowledgement
// announcing more pages asks for on a background task.
//
// Thread safety: every operation may be called from any thread; the state has
// its own lock. Resync lives as long as the client that owns it; the client
// joins the tasks that may reach it before it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/dispatch/resync_cursors.h"
#include "sdk/client/dispatch/resync_state.h"

namespace kandro::client {

// What the resync uses of the rest of the client.
struct ResyncEnv {
  // The receive positions the history requests carry; must outlive Resync.
  ReceiveDedup& dedup;
  std::shared_ptr<logger::Logger> logger;
  // Queues one frame by its priority.
  std::function<Status(frame::FramePtr)> send;
  // Runs `work` on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
};

class Resync {
 public:
  explicit Resync(ResyncEnv env);
  Resync(const Resync&) = delete;
  Resync& operator=(const Resync&) = delete;

  ResyncCursors currentResyncCursors() const;
  void SeedResyncCursors(const ResyncCursors& cursors);
  // The JSON of a new history request (remembered as the base of the
  // follow-ups).
  std::string buildHistoryRequestPayload();
  // Queues a new history request.
  Status RequestHistory();
  // Takes the cursors of a page acknowledgement (type 3) and queues the
  // follow-up request while more pages wait.
  void captureResyncCursors(const frame::Frame& f);

 private:
  Status sendPrioritized(frame::FramePtr f) { return env_.send(std::move(f)); }
  void safeGo(std::string name, std::function<void()> work) {
    env_.go(std::move(name), std::move(work));
  }

  ResyncEnv env_;
  std::shared_ptr<logger::Logger> logger_;
  ResyncState resync_;
};

}  // namespace kandro::client
