// The SDK logger: one process-wide structured logger that every component
// writes to, through `S()`. Until `SetGlobal` installs one, a silent logger
// takes every line.
//
// A line is a level, a message and key-value fields. Never put secrets
// (tokens, keys, passwords, payload bytes) into a message or a field.
//
// Thread safety: `S` and `SetGlobal` may be called from any thread; they share
// one reader-writer lock that guards only the installed-logger reference. A
// logger handed out by `S` stays usable after a later `SetGlobal`.
// Implementations of `Logger` must accept calls from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kandro {
class Error;
}

namespace kandro::logger {

enum class Level { Debug, Info, Warn, Error };

// "debug", "info", "warn" or "error".
std::string_view levelName(Level level);

// One key-value field; the value is already text.
struct Field {
  std::string key;
  std::string value;
};

Field str(std::string_view key, std::string_view value);
Field integer(std::string_view key, int64_t value);
Field uinteger(std::string_view key, uint64_t value);
Field boolean(std::string_view key, bool value);
// Written as a duration text ("1.5s", "250ms", "0s").
Field duration(std::string_view key, std::chrono::nanoseconds value);
// The error's text under the key "err" (or `key`); "<nil>" for success.
Field err(const Error& e);
Field err(std::string_view key, const Error& e);

// A duration as text: the largest units first ("1h2m3.5s"), sub-second values
// in ms, µs or ns ("1.5ms"), zero as "0s".
std::string formatDuration(std::chrono::nanoseconds d);

// `v` in double quotes with quotes, backslashes and control characters
// escaped, the way log values that need quoting are written.
std::string quoted(std::string_view v);

class Logger {
 public:
  virtual ~Logger() = default;

  // Writes one line. Called from any thread.
  virtual void write(Level level, std::string_view message, std::span<const Field> fields) = 0;

  void debug(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Debug, message, span(fields));
  }
  void info(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Info, message, span(fields));
  }
  void warn(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Warn, message, span(fields));
  }
  void error(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Error, message, span(fields));
  }
  // Forms for fields built at run time.
  void debug(std::string_view message, std::span<const Field> fields) {
    write(Level::Debug, message, fields);
  }
  void info(std::string_view message, std::span<const Field> fields) {
    write(Level::Info, message, fields);
  }
  void warn(std::string_view message, std::span<const Field> fields) {
    write(Level::Warn, message, fields);
  }
  void error(std::string_view message, std::span<const Field> fields) {
    write(Level::Error, message, fields);
  }

 private:
  static std::span<const Field> span(std::initializer_list<Field> l) {
    return {l.begin(), l.size()};
  }
};

// A logger that accepts every call and writes nothing.
class SilentLogger final : public Logger {
 public:
  void write(Level, std::string_view, std::span<const Field>) override {}
};

// The installed logger, or the silent one when none is installed.
std::shared_ptr<Logger> S();
// Installs `logger` for the whole process; nullptr goes back to the silent
// logger.
void SetGlobal(std::shared_ptr<Logger> logger);

}  // namespace kandro::logger
