// The log viewer's actions: exporting the log and showing the file, and
// sending it to the service.
//
// Sending closes the current log file first and, after a successful upload,
// removes exactly the files that were sent, so lines logged during the upload
// stay on disk. The upload runs on a worker thread; the outcome comes back to
// the main thread, and the file work after the upload happens also when the
// screen is gone by then.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

#include "app/account/log_export.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

#include "app/chat/activity_log.h"

namespace kandro::chat {
class ChatViewModel;
}  // namespace kandro::chat

namespace kandro::diagnostics {

class LogViewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The app's chat view model (a `chat::ChatViewModel`).
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY chatViewModelChanged)
  // The activity log shown, exported and sent (`DiagnosticServices.activityLog`);
  // set by the screen.
  Q_PROPERTY(kandro::chat::ActivityLog* activityLog READ activityLog WRITE setActivityLog NOTIFY
                 activityLogChanged REQUIRED)
  // The activity log's list (`chat::LogPanel`), whose `lines` the screen shows.
  Q_PROPERTY(kandro::chat::LogPanel* panel READ panel NOTIFY activityLogChanged)
  Q_PROPERTY(bool isSendingLogsToServer READ isSendingLogsToServer NOTIFY sendingChanged)
  Q_PROPERTY(bool hasSendLogsResult READ hasSendLogsResult NOTIFY sendLogsResultChanged)
  Q_PROPERTY(QString sendLogsResult READ sendLogsResult NOTIFY sendLogsResultChanged)

 public:
  explicit LogViewController(QObject* parent = nullptr);

  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  chat::LogPanel* panel() const;
  bool isSendingLogsToServer() const { return sending_; }
  bool hasSendLogsResult() const { return !result_.isNull(); }
  QString sendLogsResult() const { return result_; }

  // Where the exports are written: the app's private export folder unless
  // given another.
  void setLogExport(account::LogExport logExport) { export_ = std::move(logExport); }
  // The activity log shown, exported and sent; null: an empty one of the
  // controller's own, without a diagnostic store. Set before the screen shows.
  chat::ActivityLog* activityLog() const { return log_; }
  void setActivityLog(chat::ActivityLog* log);

  // Writes the export and shows it in the file manager.
  Q_INVOKABLE void exportLogs();
  Q_INVOKABLE void sendToServer();
  // The result alert was dismissed.
  Q_INVOKABLE void dismissResult();

 signals:
  void chatViewModelChanged();
  void activityLogChanged();
  void sendingChanged();
  void sendLogsResultChanged();
  // After every send flow, for tests and the screen.
  void sendFinished();

 private:
  void setResult(const QString& text);
  void setSending(bool sending);

  chat::ActivityLog& log() const { return log_ ? *log_ : unbound_; }

  QPointer<chat::ChatViewModel> vm_;
  account::LogExport export_;
  chat::ActivityLog* log_ = nullptr;
  mutable chat::ActivityLog unbound_;
  bool sending_ = false;
  QString result_;
};

// Shows `path` selected in the file manager (the desktop's file-manager
// service), else opens its folder.
void revealInFileManager(const QString& path);

}  // namespace kandro::diagnostics
