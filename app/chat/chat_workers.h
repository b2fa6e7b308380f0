// `ChatWorkers`: the threads the chat's parts run their blocking work on, and
// the way back to the main thread. Three pools: the general one (SDK calls,
// decodes, cancels), the send pool that runs text sends one at a time in the
// order they were written, and the bounded transfer pool whose workers an
// upload holds for as long as the client waits for its outcome.
//
// What comes back to the main thread is dropped once the workers are gone:
// the parts that post here are owned together with the workers, so a call
// that still runs finds its part alive.
//
// Threads: created, destroyed and asked to `post` or `run` from any thread;
// the callbacks of `post` and the `then` of `run` run on the main thread.
// The owner waits for the pools (`waitForDone`) before the parts go.
#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "app/chat/main_thread_task.h"

namespace kandro::chat {

class ChatWorkers : public QObject {
  Q_OBJECT

 public:
  explicit ChatWorkers(int transferThreads);

  // Runs `fn` on the main thread in a later turn, unless the workers are gone.
  void post(std::function<void()> fn) {
    onMainThreadOf<ChatWorkers>(QPointer<ChatWorkers>(this),
                                [fn = std::move(fn)](ChatWorkers&) { fn(); });
  }
  // Runs `work` on the general pool.
  void run(std::function<void()> work) { pool_.start(std::move(work)); }
  // Runs `work` on the general pool; `then` receives its result on the main
  // thread unless the workers are gone by then.
  template <typename R>
  void run(std::function<R()> work, std::function<void(R)> then) {
    runThenOnMainThread<ChatWorkers, R>(
        pool_, this, std::move(work),
        [then = std::move(then)](ChatWorkers&, R result) { then(std::move(result)); });
  }
  // Runs a text send after the ones started before it.
  void runSend(std::function<void()> work) { sendPool_.start(std::move(work)); }
  // Runs a blocking transfer on the bounded transfer pool.
  void runTransfer(std::function<void()> work) { transferPool_.start(std::move(work)); }

  // For the parts that keep their own pool pointers (the channel posts).
  QThreadPool& pool() { return pool_; }
  QThreadPool& transferPool() { return transferPool_; }

  // Waits for every pool: the sends first, then the transfers, then the rest.
  // `beforeTransfers` runs while transfers are still under way, to end the
  // waits they block on.
  void waitForDone(const std::function<void()>& beforeTransfers);

 private:
  QThreadPool pool_;
  QThreadPool sendPool_;
  QThreadPool transferPool_;
};

}  // namespace kandro::chat
