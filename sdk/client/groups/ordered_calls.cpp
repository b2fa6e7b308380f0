#include "sdk/client/groups/ordered_calls.h"

#include <exception>

#include <boost/stacktrace.hpp>

namespace kandro::client {

namespace log = kandro::logger;

void OrderedCalls::add(const std::string& name, std::function<void()> fn) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    queue_.push_back(Call{name, std::move(fn)});
    if (running_) return;
    running_ = true;
  }
  if (!spawn_(name, [this] { run(); })) {
    // The client takes no more tasks: it is closing.
    std::lock_guard lk(mu_);
    running_ = false;
    queue_.clear();
  }
}

void OrderedCalls::stop() {
  std::lock_guard lk(mu_);
  closed_ = true;
  std::deque<Call>().swap(queue_);
}

void OrderedCalls::run() {
  for (;;) {
    Call next;
    {
      std::lock_guard lk(mu_);
      if (queue_.empty() || closed_) {
        std::deque<Call>().swap(queue_);
        running_ = false;
        return;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    runOne(next);
  }
}

void OrderedCalls::runOne(const Call& call) {
  std::string what;
  try {
    call.fn();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  if (!logger_) return;
  logger_->error(
      "panic in a group handler",
      {log::str("handler", call.name), log::str("recovered", what),
       log::str("stack", boost::stacktrace::to_string(boost::stacktrace::stacktrace()))});
}

}  // namespace kandro::client
