// `QRCodeReader`: the model behind the two buttons that read a confirmation
// link from a QR code without a camera: from a picture file the user picks,
// or from a picture on the clipboard (qr_reading.h). Each attempt ends in
// found(link) or in `notFound`; a clipboard without a picture fails at once.
//
// The pictures are decoded on the reader's worker thread, one at a time;
// their answers come back on the main thread in the order asked.
//
// Thread safety: main thread only. The destructor waits for a decode under
// way.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

namespace kandro::encryption {

class QRCodeReader : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A picture file is being picked or read.
  Q_PROPERTY(bool isReading READ isReading NOTIFY isReadingChanged)
  // The last attempt found no link.
  Q_PROPERTY(bool notFound READ notFound NOTIFY notFoundChanged)

 public:
  explicit QRCodeReader(QObject* parent = nullptr);
  ~QRCodeReader() override;

  bool isReading() const { return isReading_; }
  bool notFound() const { return notFound_; }

  // Opens a file dialog for images and reads the chosen file; cancelling it
  // counts as a failed attempt. Ignored while a picture is being read.
  Q_INVOKABLE void pickPicture();
  // Reads the picture file at `path` (a local path or file URL). Ignored
  // while a picture is being read.
  Q_INVOKABLE void readPicture(const QString& path);
  // Reads the picture on the clipboard.
  Q_INVOKABLE void readClipboard();

 signals:
  void isReadingChanged();
  void notFoundChanged();
  // A confirmation link was read.
  void found(const QString& link);

 private:
  void setReading(bool on);
  void setNotFound(bool on);
  void answer(const std::optional<QString>& link);

  bool isReading_ = false;
  bool notFound_ = false;
  // Declared last: waited for before the state its answers touch goes.
  QThreadPool worker_;
};

}  // namespace kandro::encryption
