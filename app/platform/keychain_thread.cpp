#include "app/platform/keychain_thread.h"

#include <future>
#include <memory>

#include <qt6keychain/keychain.h>

namespace kandro::app {

KeychainThread::KeychainThread() {
  thread_.setObjectName("org.kandro.keychain");
  context_.moveToThread(&thread_);
  thread_.start();
}

KeychainThread::~KeychainThread() {
  thread_.quit();
  thread_.wait();
}

bool KeychainThread::run(std::function<QKeychain::Job*()> makeJob,
                         std::function<void(QKeychain::Job&)> finished,
                         std::chrono::seconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> future = done->get_future();
  QMetaObject::invokeMethod(
      &context_,
      [makeJob = std::move(makeJob), finished = std::move(finished), done]() {
        QKeychain::Job* job = makeJob();
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [finished, done](QKeychain::Job* j) {
          finished(*j);
          done->set_value();
        });
        job->start();
      },
      Qt::QueuedConnection);
  return future.wait_for(limit) == std::future_status::ready;
}

}  // namespace kandro::app
