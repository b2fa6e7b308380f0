#include "app/encryption/qr_code_reader.h"

#include <optional>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include "app/encryption/qr_reading.h"
#include "app/platform/app_language.h"

namespace kandro::encryption {

QRCodeReader::QRCodeReader(QObject* parent) : QObject(parent) { worker_.setMaxThreadCount(1); }

QRCodeReader::~QRCodeReader() { worker_.waitForDone(); }

void QRCodeReader::setReading(bool on) {
  if (on == isReading_) return;
  isReading_ = on;
  emit isReadingChanged();
}

void QRCodeReader::setNotFound(bool on) {
  if (on == notFound_) return;
  notFound_ = on;
  emit notFoundChanged();
}

void QRCodeReader::answer(const std::optional<QString>& link) {
  if (!link) {
    setNotFound(true);
    return;
  }
  setNotFound(false);
  emit found(*link);
}

void QRCodeReader::pickPicture() {
  if (isReading_) return;
  setNotFound(false);
  setReading(true);
  // Free-standing and not modal; it deletes itself once closed.
  auto* dialog = new QFileDialog(nullptr, app::localizedString("Read from Picture…"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(app::localizedString("Images") +
                        QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg)"));
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
    setReading(false);
    readPicture(file);
  });
  connect(dialog, &QFileDialog::rejected, this, [this] {
    setReading(false);
    answer(std::nullopt);
  });
  dialog->open();
}

void QRCodeReader::readPicture(const QString& path) {
  if (isReading_) return;
  setNotFound(false);
  const QUrl url(path);
  const QString file = url.isLocalFile() ? url.toLocalFile() : path;
  setReading(true);
  // The destructor waits for the worker, so `this` outlives the post; an
  // answer still queued when the reader goes is dropped with it.
  worker_.start([this, file] {
    const std::optional<QString> link = firstConfirmationLinkInFile(file);
    QMetaObject::invokeMethod(
        this,
        [this, link] {
          setReading(false);
          answer(link);
        },
        Qt::QueuedConnection);
  });
}

void QRCodeReader::readClipboard() {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) {
    answer(std::nullopt);
    return;
  }
  worker_.start([this, image] {
    const std::optional<QString> link = firstConfirmationLink(image);
    QMetaObject::invokeMethod(
        this, [this, link] { answer(link); }, Qt::QueuedConnection);
  });
}

}  // namespace kandro::encryption
