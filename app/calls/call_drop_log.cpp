#include "app/calls/call_drop_log.h"

namespace kandro::calls {

std::optional<QString> CallDropLog::record(double nowSeconds,
                                           const std::function<QString()>& makeLine) {
  int64_t n = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    ++total_;
    ++pending_;
    if (nowSeconds - lastLine_ < 1.0) return std::nullopt;
    n = pending_;
    pending_ = 0;
    lastLine_ = nowSeconds;
  }
  QString line = makeLine();
  if (n != 1) line += QStringLiteral(" (%1 since the last such line)").arg(n);
  return line;
}

int64_t CallDropLog::total() const {
  std::lock_guard<std::mutex> g(lock_);
  return total_;
}

void CallDropLog::reset() {
  std::lock_guard<std::mutex> g(lock_);
  pending_ = 0;
  lastLine_ = -std::numeric_limits<double>::infinity();
  total_ = 0;
}

}  // namespace kandro::calls
