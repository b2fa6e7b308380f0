// SpeechWorker: the one worker thread the transcription centre's engine
// work, file reads and writes and audio preparation run on, in the order
// they were asked for. Each answer comes back to the main thread through a
// queued call on the object that asked, so none arrives after it is gone.
//
// Thread safety: run() and waitForDone() are called on the main thread.
#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace kandro::speech {

class SpeechWorker {
 public:
  SpeechWorker() { pool_.setMaxThreadCount(1); }

  // Runs `work` on the worker, then `then` with its answer on `receiver`'s
  // thread while `receiver` exists.
  template <typename T>
  void run(QObject* receiver, std::function<T()> work, std::function<void(T)> then) {
    QPointer<QObject> self(receiver);
    pool_.start([self, work = std::move(work), then = std::move(then)]() mutable {
      T answer = work();
      if (!self) return;
      QMetaObject::invokeMethod(
          self.data(),
          [then = std::move(then), answer = std::move(answer)]() mutable {
            then(std::move(answer));
          },
          Qt::QueuedConnection);
    });
  }

  // Waits for every job asked for so far.
  void waitForDone() { pool_.waitForDone(); }

 private:
  QThreadPool pool_;
};

}  // namespace kandro::speech
