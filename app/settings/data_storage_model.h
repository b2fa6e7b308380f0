// `DataStorageModel`: the state of the "Data and Storage" page. It measures
// the media folders and the downloads folder off the main thread, clears one
// media kind, all media or the downloaded files after the page's
// confirmation, keeps the "mediaKeepDays" choice (pruning at once when it
// changes), the "mediaAutoDownloadVideosOnCellular" switch, and switches and
// erases the diagnostic log.
//
// Sizes are measured when the page comes on screen (`appeared`), after a
// clear and after a keep-media change; until the first measurement ends
// every kind is absent from `usage`. A clear target is a media kind
// ("photo", "video", "voice", "video_note"), "files", or "all" for every
// media folder (GIFs and stickers included).
//
// Thread safety: main thread only; the measurements run on the global thread
// pool and hand their results back to the main thread. A page that goes away
// before a measurement ends never hears of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "app/chat/activity_log.h"
#include "app/store/value.h"

namespace kandro::store {
class StorageService;
}
namespace kandro::diagnostics {
class DiagnosticLogStore;
}

namespace kandro::settings {

class DataStorageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The activity log whose store the log row switches and erases
  // (`SettingsServices.activityLog`); set by the page.
  Q_PROPERTY(kandro::chat::ActivityLog* activityLog READ activityLog WRITE setActivityLog NOTIFY
                 activityLogChanged REQUIRED)
  // Bytes by media folder ("photo", …, "gif", "sticker"), once measured.
  Q_PROPERTY(QVariantMap usage READ usage NOTIFY usageChanged)
  Q_PROPERTY(qint64 totalMediaBytes READ totalMediaBytes NOTIFY usageChanged)
  Q_PROPERTY(qint64 filesBytes READ filesBytes NOTIFY filesBytesChanged)
  // How many measurements have finished since the page was made.
  Q_PROPERTY(int measurements READ measurements NOTIFY filesBytesChanged)
  Q_PROPERTY(int keepDays READ keepDays WRITE setKeepDays NOTIFY keepDaysChanged)
  Q_PROPERTY(QList<int> keepDaysChoices READ keepDaysChoices CONSTANT)
  Q_PROPERTY(bool videosOnCellular READ videosOnCellular WRITE setVideosOnCellular NOTIFY
                 videosOnCellularChanged)
  Q_PROPERTY(bool logEnabled READ logEnabled WRITE setLogEnabled NOTIFY logChanged)
  Q_PROPERTY(qint64 logBytes READ logBytes NOTIFY logChanged)
  // The target waiting for confirmation; "" while none.
  Q_PROPERTY(QString clearing READ clearing NOTIFY clearingChanged)
  Q_PROPERTY(QString clearTitle READ clearTitle NOTIFY clearingChanged)

 public:
  explicit DataStorageModel(QObject* parent = nullptr);
  ~DataStorageModel() override;

  QVariantMap usage() const;
  qint64 totalMediaBytes() const;
  qint64 filesBytes() const { return filesBytes_; }
  int measurements() const { return measurements_; }
  int keepDays() const { return keepDays_; }
  // Stores the choice and, when it changed, prunes with it and measures.
  void setKeepDays(int days);
  static QList<int> keepDaysChoices() { return {7, 30, 90, 0}; }
  bool videosOnCellular() const { return videosOnCellular_; }
  void setVideosOnCellular(bool on);
  bool logEnabled() const { return logEnabled_; }
  // Switches the log (off erases it) and measures it again.
  void setLogEnabled(bool on);
  qint64 logBytes() const { return logBytes_; }
  QString clearing() const { return clearing_; }
  QString clearTitle() const { return clearTitleFor(clearing_); }

  // Whether the kind has been measured with more than 0 bytes.
  Q_INVOKABLE bool hasBytes(const QString& kind) const;
  Q_INVOKABLE qint64 bytes(const QString& kind) const;
  // The page came on screen: the log's size, then the folders.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void refresh();
  // A clear row was tapped: `target` waits for confirmation.
  Q_INVOKABLE void askClear(const QString& target);
  // The dialog closed without "Clear".
  Q_INVOKABLE void cancelClear();
  // "Clear": clears the waiting target and measures again.
  Q_INVOKABLE void performClear();
  // Erases the log files; the switch stays.
  Q_INVOKABLE void eraseLog();

  Q_INVOKABLE static QString keepDaysLabel(int days);
  Q_INVOKABLE static QString formatBytes(qint64 bytes);
  static QString clearTitleFor(const QString& target);

  // The store, the log store and the clock the page works with (before the
  // page shows); unset, the store of its QML engine's `SettingsServices` and
  // the app's own clock.
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  // Null: no log (shown off and empty; switching and erasing do nothing).
  void setLogStore(diagnostics::DiagnosticLogStore* store);
  // The page's: the log store of `log` (`SettingsServices.activityLog`).
  chat::ActivityLog* activityLog() const { return activityLog_; }
  void setActivityLog(chat::ActivityLog* log);
  std::function<store::Date()> now = store::now;

 signals:
  void activityLogChanged();
  void usageChanged();
  void filesBytesChanged();
  void keepDaysChanged();
  void videosOnCellularChanged();
  void logChanged();
  void clearingChanged();

 private:
  store::StorageService& storage() const;
  void setClearing(const QString& target);

  store::StorageService* storage_ = nullptr;
  diagnostics::DiagnosticLogStore* logStore_ = nullptr;
  chat::ActivityLog* activityLog_ = nullptr;
  std::map<std::string, std::int64_t> usage_;
  qint64 filesBytes_ = 0;
  int measurements_ = 0;
  int keepDays_ = 90;
  bool videosOnCellular_ = false;
  bool logEnabled_ = false;
  qint64 logBytes_ = 0;
  QString clearing_;
};

}  // namespace kandro::settings
