// A logger for client tests that keeps every line, so that tests can check
// what was logged (and what was not) without a log sink.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "internal/logger/logger.h"

namespace kandro::client::testsupport {

struct LoggedLine {
  logger::Level level;
  std::string message;
  std::vector<logger::Field> fields;

  std::string field(const std::string& key) const {
    for (const auto& f : fields) {
      if (f.key == key) return f.value;
    }
    return "<absent>";
  }
};

class CaptureLogger final : public logger::Logger {
 public:
  void write(logger::Level level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::lock_guard lk(mu_);
    lines_.push_back({level, std::string(message), {fields.begin(), fields.end()}});
  }
  std::vector<LoggedLine> lines() const {
    std::lock_guard lk(mu_);
    return lines_;
  }
  // The lines with this exact message.
  std::vector<LoggedLine> find(const std::string& message) const {
    std::vector<LoggedLine> out;
    for (auto& l : lines()) {
      if (l.message == message) out.push_back(l);
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<LoggedLine> lines_;
};

}  // namespace kandro::client::testsupport
