#include "app/state/state_context.h"

#include <cstdio>

#include <QSettings>

#include "app/platform/stored_settings.h"

namespace kandro::state {

void StateContext::log(const std::string& text) const {
  const std::string line = "[AppViewModel] " + text;
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
  if (logHandler) logHandler(line);
}

std::unique_ptr<QSettings> StateContext::settings() const {
  if (settingsFile.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}

bool StateContext::readReceiptsEnabled() const {
  return app::stored::read(*settings(), app::stored::kReadReceipts);
}

Date StateContext::timestampFromMillis(std::int64_t ts) const {
  if (ts > 0) return store::dateFromSeconds(static_cast<double>(ts) / 1000.0);
  return clock->now();
}

}  // namespace kandro::state
