#include "sdk/mobile/log_forward.h"

#include <vector>

#include "internal/logger/outside_text.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/redaction.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {

void LogSink::logMsg(const std::string& level, const std::string& line) {
  KandroOnLog fn;
  void* ctx;
  {
    std::lock_guard lk(mu_);
    fn = fn_;
    ctx = ctx_;
    if (!fn) {
      if (level != "DEBUG" && early_.size() < kEarlyLines) early_.push_back({level, line});
      return;
    }
  }
  CString l(level);
  CString m(line);
  bridge_on_log(fn, l.get(), m.get(), ctx);
}

void LogSink::setFunction(KandroOnLog fn, void* ctx) {
  std::deque<EarlyLogLine> kept;
  {
    std::lock_guard lk(mu_);
    fn_ = fn;
    ctx_ = ctx;
    kept.swap(early_);
  }
  for (const auto& line : kept) logMsg(line.level, line.msg);
}

size_t LogSink::bufferedForTest() const {
  std::lock_guard lk(mu_);
  return early_.size();
}

std::string_view levelText(logger::Level level) {
  switch (level) {
    case logger::Level::Debug:
      return "DEBUG";
    case logger::Level::Info:
      return "INFO";
    case logger::Level::Warn:
      return "WARN";
    case logger::Level::Error:
      return "ERROR";
  }
  return "INFO";
}

std::string formatLine(std::string_view message, std::span<const logger::Field> fields) {
  // Secrets go first, then the text is cut and its control characters
  // escaped, so that a value from outside can neither flood the app's log nor
  // start a line of its own.
  std::string line = logger::boundedOutsideText(logscrub::Text(message));
  for (const auto& f : fields) {
    line += ' ';
    line += f.key;
    line += '=';
    line += logger::boundedOutsideText(logscrub::Field(f.key, f.value));
  }
  return line;
}

void LogCore::write(logger::Level level, std::string_view message,
                    std::span<const logger::Field> fields) {
  if (!enabled(level)) return;
  sink_->logMsg(std::string(levelText(level)), formatLine(message, fields));
}

}  // namespace kandro::mobile

using namespace kandro::mobile;

extern "C" void Kandro_SetOnLog(unsigned long long h, KandroOnLog fn, void* ctx) {
  EntryPtr e = get(h);
  if (!e) return;
  setPair(*e, &ClientCallbacks::onLog, &ClientCallbacks::onLogUD, fn, ctx);
  e->log->setFunction(fn, ctx);
}
