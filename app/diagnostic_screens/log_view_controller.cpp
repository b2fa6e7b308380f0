#include "app/diagnostic_screens/log_view_controller.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QThreadPool>
#include <QUrl>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::diagnostics {

LogViewController::LogViewController(QObject* parent) : QObject(parent) {}

chat::ChatViewModel* LogViewController::chatViewModel() const { return vm_.data(); }

void LogViewController::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm_ == vm) return;
  vm_ = vm;
  emit chatViewModelChanged();
}

chat::LogPanel* LogViewController::panel() const { return &log().panel(); }

void LogViewController::setActivityLog(chat::ActivityLog* log) {
  if (log_ == log) return;
  log_ = log;
  emit activityLogChanged();
}

void LogViewController::setResult(const QString& text) {
  result_ = text;
  emit sendLogsResultChanged();
}

void LogViewController::setSending(bool sending) {
  sending_ = sending;
  emit sendingChanged();
}

void LogViewController::dismissResult() { setResult(QString()); }

void LogViewController::exportLogs() {
  if (!vm_) return;
  // A failed export has written its own line to the activity log.
  if (const auto path = export_.write(log())) revealInFileManager(*path);
}

void LogViewController::sendToServer() {
  if (!vm_ || sending_) return;
  DiagnosticLogStore* store = log().store();
  const auto sentFiles = store ? store->closeCurrentFile() : std::vector<std::filesystem::path>();
  const auto path = export_.write(log());
  if (!path) {
    setResult(tr("Failed to prepare logs for upload."));
    emit sendFinished();
    return;
  }
  const auto client = vm_->session().client();
  if (!client) {
    setResult(tr("Not connected — connect first, then try again."));
    emit sendFinished();
    return;
  }
  setSending(true);
  QPointer<LogViewController> self(this);
  const QString exportPath = *path;
  // The store outlives the upload: it is the app's, made for the whole run.
  QThreadPool::globalInstance()->start([self, client, exportPath, sentFiles, store] {
    const bool ok = client->transfers().sendDiagnosticLog(exportPath);
    QFile::remove(exportPath);
    if (ok && store != nullptr) store->removeFiles(sentFiles);
    QMetaObject::invokeMethod(
        self.data(),
        [self, ok] {
          if (!self) return;
          self->setSending(false);
          self->setResult(ok ? tr("Logs sent to the server successfully.")
                             : tr("Failed to send logs to the server. Check your connection and "
                                  "try again."));
          emit self->sendFinished();
        },
        Qt::QueuedConnection);
  });
}

void revealInFileManager(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace kandro::diagnostics
