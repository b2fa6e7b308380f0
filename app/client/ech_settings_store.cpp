#include "app/client/ech_settings_store.h"

#include "app/platform/stored_settings.h"

namespace kandro::app {

std::optional<QString> ECHSettingsStore::echConfig(const QString& account) const {
  if (account.isEmpty()) return std::nullopt;
  const QVariant v = settings_.value(app::stored::kECHConfig.keyFor(account));
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

void ECHSettingsStore::setECHConfig(const QString& config, const QString& account) {
  if (account.isEmpty()) return;
  settings_.setValue(app::stored::kECHConfig.keyFor(account), config);
}

bool ECHSettingsStore::shouldShowECHBlockedNotice(const QString& account, const QDateTime& now) {
  const QString key = app::stored::kECHBlockedNotice.keyFor(account);
  const QVariant stored = settings_.value(key);
  if (stored.metaType().id() == QMetaType::QDateTime) {
    const QDateTime last = stored.toDateTime();
    // Fractional seconds count: 86399.5 s is still less than a day.
    if (last.isValid() && last.msecsTo(now) < kNoticeIntervalSeconds * 1000) return false;
  }
  settings_.setValue(key, now);
  return true;
}

}  // namespace kandro::app
