#include "internal/logger/spd_logger.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "internal/logger/outside_text.h"

namespace kandro::logger {

std::string quoted(std::string_view v) {
  std::string out = "\"";
  for (unsigned char c : v) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      continue;
    }
    char buf[5];
    const std::string_view escaped = controlEscape(c, buf);
    if (escaped.empty()) {
      out.push_back(static_cast<char>(c));
    } else {
      out.append(escaped);
    }
  }
  out.push_back('"');
  return out;
}

namespace {

bool needsQuotes(std::string_view v) {
  if (v.empty()) return true;
  for (unsigned char c : v) {
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7F) return true;
  }
  return false;
}

void appendValue(std::string& out, std::string_view v) {
  if (!needsQuotes(v)) {
    out.append(v);
    return;
  }
  out += quoted(v);
}

spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

std::string formatLine(std::string_view message, std::span<const Field> fields) {
  std::string out(message);
  for (const Field& f : fields) {
    out.push_back(' ');
    out.append(f.key);
    out.push_back('=');
    appendValue(out, f.value);
  }
  return out;
}

SpdLogger::SpdLogger(std::shared_ptr<spdlog::logger> sink) : sink_(std::move(sink)) {}

void SpdLogger::write(Level level, std::string_view message, std::span<const Field> fields) {
  if (!sink_) return;
  const auto lvl = toSpd(level);
  if (!sink_->should_log(lvl)) return;
  sink_->log(lvl, "{}", formatLine(message, fields));
}

}  // namespace kandro::logger
