// A `Logger` that writes through spdlog, one "message key=value ..." line per
// call, for tools and tests. Values that contain spaces, quotes, '=' or
// control characters, and empty values, are written quoted with escapes.
//
// Thread safety: safe from any thread when the spdlog logger is (spdlog's
// "_mt" sinks are).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/logger/logger.h"

namespace spdlog {
class logger;
}

namespace kandro::logger {

// The text of one line without level or time: "message key=value ...".
std::string formatLine(std::string_view message, std::span<const Field> fields);

class SpdLogger final : public Logger {
 public:
  explicit SpdLogger(std::shared_ptr<spdlog::logger> sink);

  void write(Level level, std::string_view message, std::span<const Field> fields) override;

 private:
  std::shared_ptr<spdlog::logger> sink_;
};

}  // namespace kandro::logger
