// Test support: PNG files of QR codes in a folder, for screens that read
// QR pictures (the files live as long as the folder).
//
// Thread safety: one instance per thread.
#pragma once

#include <QString>

#include "app/encryption/qr_code_image.h"

namespace kandro::encryption::testing {

class QRPictureFiles {
 public:
  // The folder is set once the test's temporary folder exists.
  QString folder;

  // The path of a new PNG file with a QR code of `text`; "" when it could not
  // be written.
  QString write(const QString& text) {
    const QString path = folder + QStringLiteral("/qr-%1.png").arg(++written_);
    return renderQRCode(text, 400, {}).save(path) ? path : QString();
  }

 private:
  int written_ = 0;
};

}  // namespace kandro::encryption::testing
