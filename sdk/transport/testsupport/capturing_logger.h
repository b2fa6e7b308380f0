// Test helper: a logger that keeps every line as "message key=value ...".
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/logger/logger.h"

namespace kandro::transport::testutil {

class CapturingLogger final : public logger::Logger {
 public:
  void write(logger::Level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::lock_guard lk(mu_);
    std::string line(message);
    for (const auto& f : fields) line += " " + f.key + "=" + f.value;
    lines_.push_back(line);
    cv_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }
  std::vector<std::string> snapshot() { return lines(); }
  // The lines that begin with `message`.
  std::vector<std::string> linesStartingWith(std::string_view message) {
    std::vector<std::string> out;
    for (auto& l : lines()) {
      if (l.rfind(message, 0) == 0) out.push_back(l);
    }
    return out;
  }
  bool has(std::string_view prefix) { return !linesStartingWith(prefix).empty(); }
  // The first line starting with `prefix`, or "".
  std::string find(std::string_view prefix) {
    auto found = linesStartingWith(prefix);
    return found.empty() ? "" : found.front();
  }
  // Waits up to 20 s for a line starting with `prefix`.
  bool waitFor(std::string_view prefix) { return waitForLines(prefix, 1); }
  // Waits up to 20 s for `count` lines starting with `prefix`.
  bool waitForLines(std::string_view prefix, std::size_t count) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] {
      std::size_t n = 0;
      for (const auto& l : lines_) {
        if (l.rfind(prefix, 0) == 0) ++n;
      }
      return n >= count;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Installs a CapturingLogger for the lifetime of the value.
class ScopedCapture {
 public:
  ScopedCapture() : log(std::make_shared<CapturingLogger>()) { logger::SetGlobal(log); }
  ~ScopedCapture() { logger::SetGlobal(nullptr); }
  std::shared_ptr<CapturingLogger> log;
};

}  // namespace kandro::transport::testutil
