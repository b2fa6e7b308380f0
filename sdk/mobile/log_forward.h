// Log forwarding: each handle's log core turns a log line into text (the
// message, then " key=value" per field with values redacted) and hands it to
// the handle's log function, or keeps it in a buffer of at most 64 lines
// until Kandro_SetOnLog registers one.
//
// Thread safety: LogSink and LogCore accept calls from any thread; the log
// function is called on the logging thread with no lock held.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "internal/logger/logger.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

struct EarlyLogLine {
  std::string level;
  std::string msg;
};

class LogSink {
 public:
  static constexpr size_t kEarlyLines = 64;

  // Delivers one line, or keeps it (debug lines are dropped, and so is every
  // line once 64 wait).
  void logMsg(const std::string& level, const std::string& line);
  // Registers the log function and replays the kept lines through logMsg.
  void setFunction(KandroOnLog fn, void* ctx);
  size_t bufferedForTest() const;

 private:
  mutable std::mutex mu_;
  KandroOnLog fn_ = nullptr;        // guarded by mu_
  void* ctx_ = nullptr;             // guarded by mu_
  std::deque<EarlyLogLine> early_;  // guarded by mu_
};

// "DEBUG", "INFO", "WARN" or "ERROR".
std::string_view levelText(logger::Level level);

// One line as the app sees it: the message, then " key=value" per field,
// each value passed through the redaction.
std::string formatLine(std::string_view message, std::span<const logger::Field> fields);

// The logger over one handle's sink; debug lines pass only with `debug`.
class LogCore final : public logger::Logger {
 public:
  LogCore(std::shared_ptr<LogSink> sink, bool debug) : sink_(std::move(sink)), debug_(debug) {}
  void write(logger::Level level, std::string_view message,
             std::span<const logger::Field> fields) override;
  bool enabled(logger::Level level) const { return debug_ || level != logger::Level::Debug; }

 private:
  std::shared_ptr<LogSink> sink_;
  bool debug_;
};

}  // namespace kandro::mobile
