// `PicturePrepQueue`: runs picture preparation on a worker thread of its
// own, one job at a time in the order given, and hands each result back on
// the thread the queue lives on (the main thread).
//
// Thread safety: `run` from the queue's thread only. The destructor waits for
// the job in progress and drops the results not yet delivered, so no
// callback runs after the queue is gone.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <QObject>
#include <QThreadPool>

namespace kandro::profile {

class PicturePrepQueue : public QObject {
  Q_OBJECT

 public:
  explicit PicturePrepQueue(QObject* parent = nullptr);
  ~PicturePrepQueue() override;

  // Runs `work` off this thread, then `done` with its result here.
  template <class T>
  void run(std::function<T()> work, std::function<void(T)> done) {
    ++pending_;
    pool_.start([this, work = std::move(work), done = std::move(done)]() mutable {
      auto result = std::make_shared<T>(work());
      QMetaObject::invokeMethod(
          this,
          [this, result, done = std::move(done)] {
            --pending_;
            done(std::move(*result));
          },
          Qt::QueuedConnection);
    });
  }

  // Jobs started and not yet delivered.
  int pending() const { return pending_; }

 private:
  QThreadPool pool_;
  int pending_ = 0;
};

}  // namespace kandro::profile
