#include "app/platform/badge_count.h"

#include <algorithm>
#include <mutex>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {

void setBadgeCount(int64_t n, const std::optional<QString>& groupFolder) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  auto settings = openAppGroupSettingsIn(groupFolder.value_or(appGroupFolder()));
  if (!settings) {
    return;
  }
  stored::write(*settings, stored::kBadgeCount, static_cast<qint64>(std::max<int64_t>(n, 0)));
  settings->sync();
}

}  // namespace kandro::app
