// KeychainThread: the thread that the keyring's jobs (qtkeychain) run on.
//
// qtkeychain works with asynchronous jobs that need an event loop and keeps a
// process-wide job queue bound to the thread that first used it, so a
// process has exactly one: the app's start makes it and hands it to the
// keyring stores (SecretServiceKeychainStore); a test program makes its own,
// once. Each job is posted to the thread and waited for: callers may be on
// any thread, the main thread included (the thread never waits on them).
//
// Thread safety: run() from any thread. The destructor stops and joins the
// thread; no job runs after it.
#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QThread>

namespace QKeychain {
class Job;
}

namespace kandro::app {

class KeychainThread {
 public:
  KeychainThread();
  ~KeychainThread();
  KeychainThread(const KeychainThread&) = delete;
  KeychainThread& operator=(const KeychainThread&) = delete;

  // Runs `makeJob` on the thread, starts the job it returns and, once the job
  // has finished, hands it to `finished` there. Waits at most `limit` for
  // that; false when the job did not finish in time (a job that never
  // answers), in which case `finished` may still run later and must own what
  // it writes to.
  bool run(std::function<QKeychain::Job*()> makeJob, std::function<void(QKeychain::Job&)> finished,
           std::chrono::seconds limit);

 private:
  QThread thread_;
  QObject context_;
};

}  // namespace kandro::app
