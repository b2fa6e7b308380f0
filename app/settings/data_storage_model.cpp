#include "app/settings/data_storage_model.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>

#include "app/chat/activity_log.h"
#include "app/client/qml_services.h"
#include "app/diagnostics/diagnostic_log_store.h"
#include "app/media/prep/local_media_cleaner.h"
#include "app/media/prep/media_auto_download.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/settings/settings_services.h"
#include "app/store/storage_service.h"

namespace kandro::settings {
namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("DataStorageSettingsView", text);
}

// Runs `apply` on the main thread while `model` lives.
template <typename F>
void onMainThread(const QPointer<DataStorageModel>& model, F apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

DataStorageModel::DataStorageModel(QObject* parent) : QObject(parent) {
  keepDays_ = media::mediaKeepDays();
  videosOnCellular_ = app::stored::read(*app::openUserSettings(), app::stored::kVideosOnCellular);
}

DataStorageModel::~DataStorageModel() = default;

void DataStorageModel::setActivityLog(chat::ActivityLog* log) {
  if (activityLog_ == log) return;
  activityLog_ = log;
  setLogStore(log != nullptr ? log->store() : nullptr);
  emit activityLogChanged();
}

store::StorageService& DataStorageModel::storage() const {
  if (storage_ != nullptr) return *storage_;
  return app::servicesOf<SettingsServices>(qmlEngine(this))->storage();
}

void DataStorageModel::setLogStore(diagnostics::DiagnosticLogStore* store) {
  logStore_ = store;
  logEnabled_ = logStore_ != nullptr && logStore_->isEnabled();
  emit logChanged();
}

QVariantMap DataStorageModel::usage() const {
  QVariantMap out;
  for (const auto& [kind, bytes] : usage_)
    out.insert(QString::fromStdString(kind), static_cast<qlonglong>(bytes));
  return out;
}

qint64 DataStorageModel::totalMediaBytes() const {
  qint64 total = 0;
  for (const auto& entry : usage_) total += entry.second;
  return total;
}

bool DataStorageModel::hasBytes(const QString& kind) const { return bytes(kind) > 0; }

qint64 DataStorageModel::bytes(const QString& kind) const {
  const auto it = usage_.find(kind.toStdString());
  return it == usage_.end() ? 0 : it->second;
}

void DataStorageModel::appeared() {
  logBytes_ = logStore_ ? logStore_->totalBytes() : 0;
  emit logChanged();
  refresh();
}

void DataStorageModel::refresh() {
  QPointer<DataStorageModel> self(this);
  QThreadPool::globalInstance()->start([self] {
    auto usage = media::mediaUsageByKind();
    onMainThread(self, [usage = std::move(usage)](DataStorageModel& m) mutable {
      m.usage_ = std::move(usage);
      emit m.usageChanged();
    });
    const std::int64_t files = media::downloadsUsage();
    onMainThread(self, [files](DataStorageModel& m) {
      m.filesBytes_ = files;
      ++m.measurements_;
      emit m.filesBytesChanged();
    });
  });
}

void DataStorageModel::setKeepDays(int days) {
  if (days == keepDays_) return;
  keepDays_ = days;
  app::stored::write(*app::openUserSettings(), app::stored::kMediaKeepDays, days);
  emit keepDaysChanged();
  const store::Date at = now();
  media::LocalMediaCleaner(storage()).removeLocalMedia(
      [at](const store::KandroChatMessage& m) { return media::isMediaExpired(m, at); });
  refresh();
}

void DataStorageModel::setVideosOnCellular(bool on) {
  if (on == videosOnCellular_) return;
  videosOnCellular_ = on;
  app::stored::write(*app::openUserSettings(), app::stored::kVideosOnCellular, on);
  emit videosOnCellularChanged();
}

void DataStorageModel::setLogEnabled(bool on) {
  if (on == logEnabled_ || logStore_ == nullptr) return;
  logEnabled_ = on;
  logStore_->setEnabled(on);
  logBytes_ = logStore_->totalBytes();
  emit logChanged();
}

void DataStorageModel::eraseLog() {
  if (logStore_ != nullptr) logStore_->clear();
  logBytes_ = 0;
  emit logChanged();
}

void DataStorageModel::setClearing(const QString& target) {
  if (target == clearing_) return;
  clearing_ = target;
  emit clearingChanged();
}

void DataStorageModel::askClear(const QString& target) { setClearing(target); }

void DataStorageModel::cancelClear() { setClearing({}); }

void DataStorageModel::performClear() {
  const QString target = clearing_;
  if (!target.isEmpty()) {
    media::LocalMediaCleaner cleaner(storage());
    if (target == QLatin1String("files")) {
      cleaner.clearDownloadedFiles();
    } else if (target == QLatin1String("all")) {
      cleaner.clearMedia(std::nullopt);
    } else {
      cleaner.clearMedia(target.toStdString());
    }
  }
  setClearing({});
  refresh();
}

QString DataStorageModel::keepDaysLabel(int days) {
  switch (days) {
    case 7:
      return translated("1 Week");
    case 30:
      return translated("1 Month");
    case 90:
      return translated("3 Months");
    default:
      return translated("Forever");
  }
}

QString DataStorageModel::clearTitleFor(const QString& target) {
  if (target == QLatin1String("photo")) return translated("Clear photos from this computer?");
  if (target == QLatin1String("video")) return translated("Clear videos from this computer?");
  if (target == QLatin1String("voice"))
    return translated("Clear voice messages from this computer?");
  if (target == QLatin1String("video_note")) {
    return translated("Clear video messages from this computer?");
  }
  if (target == QLatin1String("files")) return translated("Clear files from this computer?");
  return translated("Clear all media from this computer?");
}

QString DataStorageModel::formatBytes(qint64 bytes) {
  const QLocale locale;
  if (bytes < 1000) {
    return bytes == 1 ? translated("1 byte") : translated("%1 bytes").arg(locale.toString(bytes));
  }
  static const char* const units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 999.95 && unit < 3) {
    value /= 1000.0;
    ++unit;
  }
  // One decimal below 10, whole numbers above: "1.5 MB", "12 MB".
  const int decimals = value < 9.95 ? 1 : 0;
  QString number = locale.toString(value, 'f', decimals);
  if (decimals == 1 && number.endsWith(locale.zeroDigit())) number.chop(2);
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace kandro::settings
