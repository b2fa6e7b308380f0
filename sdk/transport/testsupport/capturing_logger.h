// Test helper: a logger that keeps every line as "message key=value ...".
#pragma once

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
  }
  std::vector<std::string> lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }
  // The lines that begin with `message`.
  std::vector<std::string> linesStartingWith(std::string_view message) {
    std::vector<std::string> out;
    for (auto& l : lines()) {
      if (l.rfind(message, 0) == 0) out.push_back(l);
    }
    return out;
  }

 private:
  std::mutex mu_;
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
