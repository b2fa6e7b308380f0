#include "app/account/registration/credential_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>

#include "app/account/registration/service_address.h"
#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

QString quoted(const QString& field) {
  QString inner = field;
  inner.replace(u'"', QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

}  // namespace

QString phraseCsvText(const QString& username, const std::optional<QString>& password,
                      const std::optional<QString>& phrase) {
  const QString notes =
      app::localizedString("Recovery phrase") + QStringLiteral(": ") + phrase.value_or(QString());
  const QStringList record = {quoted(QStringLiteral("Kandro")),
                              quoted(QLatin1String(kServiceWebAddress)),
                              quoted(username),
                              quoted(password.value_or(QString())),
                              quoted(notes),
                              quoted(QString())};
  return QStringLiteral("Title,URL,Username,Password,Notes,OTPAuth\n") + record.join(u',') + u'\n';
}

bool writeOwnerOnlyFile(const QString& path, const QByteArray& data) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An existing file keeps its mode under O_CREAT: narrow it first.
  bool ok = ::fchmod(fd, 0600) == 0;
  qsizetype done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += n;
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(native.constData());
  return ok;
}

void copyToClipboard(const QString& text, bool secret) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* mime = new QMimeData();
  mime->setText(text);
  if (secret) mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  clipboard->setMimeData(mime);
  if (!secret) return;
  QTimer::singleShot(kSecretClipboardSeconds * 1000, QCoreApplication::instance(), [text] {
    QClipboard* now = QGuiApplication::clipboard();
    if (now && now->text() == text) now->clear();
  });
}

bool askAndSaveCredentialsCsv(const QString& username, const std::optional<QString>& password,
                              const QString& phrase) {
  // The file dialog is a widget: only where the app runs as a QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!QDir(folder).exists()) folder = QDir::homePath();
  const QString path = QFileDialog::getSaveFileName(
      nullptr, app::localizedString("Download as a CSV File?"),
      folder + QStringLiteral("/Kandro.csv"), QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return false;
  return writeOwnerOnlyFile(path, phraseCsvText(username, password, phrase).toUtf8());
}

}  // namespace kandro::account
