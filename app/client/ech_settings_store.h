// `ECHSettingsStore`: per signed-in account, the Encrypted Client Hello
// configuration the SDK last used for the service, and the once-a-day
// throttle of the notice that the network blocks it. Both live in the
// user's own settings (never the app group's), under a fixed prefix followed
// directly by the account's user id: "ech.config.<id>" (text; the empty text
// means standard mode) and "ech.blockedNotice.<id>" (the date the notice was
// last allowed). Entries are never deleted here.
//
// Thread safety: main thread; the notice rule reads, compares and writes
// without a lock and relies on that.
#pragma once

#include <optional>

#include <QDateTime>
#include <QSettings>
#include <QString>

namespace kandro::app {

class ECHSettingsStore {
 public:
  static constexpr qint64 kNoticeIntervalSeconds = 86400;

  explicit ECHSettingsStore(QSettings& settings) : settings_(settings) {}

  // The stored configuration; nothing for an empty account (nothing is read)
  // or when none is stored. A stored empty text is returned as it is.
  std::optional<QString> echConfig(const QString& account) const;
  // Stores `config` (may be empty) for a non-empty account; an empty account
  // writes nothing.
  void setECHConfig(const QString& config, const QString& account);
  // True, storing `now`, unless the notice was allowed less than a day
  // before `now` (a stored date in the future counts as less). An entry that
  // is not a date counts as never shown.
  bool shouldShowECHBlockedNotice(const QString& account, const QDateTime& now);

 private:
  QSettings& settings_;
};

}  // namespace kandro::app
