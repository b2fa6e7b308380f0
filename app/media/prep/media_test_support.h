// Helpers the media tests share: a private home for the test program, files
// written and read back, and pictures encoded in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include "app/platform/private_home.h"

namespace kandro::media::testing {

// HOME, the XDG folders and the runtime folder inside `home`, so no test
// touches the real ones; the offscreen platform unless one is chosen (also
// when the test list is read at discovery, outside the test's environment).
inline void usePrivateTestHome(const QString& home) {
  app::usePrivateHome(home);
  const QString runtime = home + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes `bytes` to `name` in `folder` below the home folder; its path.
inline QString writeHomeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
  const QString dir = QDir::homePath() + QLatin1Char('/') + folder;
  QDir().mkpath(dir);
  QFile f(dir + QLatin1Char('/') + name);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return f.fileName();
}

// A GIF of 1x1 frames (`frames` of them), padded with a comment extension to
// exactly `size` bytes when given.
inline QByteArray gif(int frames, std::optional<int> size = {}) {
  QByteArray g = QByteArray("GIF89a") + QByteArray::fromHex("01000100800000000000ffffff");
  g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
  for (int i = 0; i < frames; ++i) {
    g += QByteArray::fromHex("21f904000a000000");
    g += QByteArray::fromHex("2c0000000001000100000202");
    g += QByteArray::fromHex(i % 2 == 0 ? "440100" : "4c0100");
  }
  if (size) {
    int need = *size - g.size() - 1 /*trailer*/ - 3 /*extension head and end*/;
    g += QByteArray::fromHex("21fe");
    while (need > 0) {
      int len = std::min(255, need - 1);
      if (need - (len + 1) == 1) --len;  // never leave a single byte
      g.append(static_cast<char>(len));
      g += QByteArray(len, 'c');
      need -= len + 1;
    }
    g.append('\0');
  }
  g.append('\x3b');
  return g;
}

inline QByteArray readWholeFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray encodedPicture(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// A JPEG of `stored` whose EXIF orientation says "turn 90 degrees clockwise
// to show".
inline QByteArray exifTurnedJpeg(const QImage& stored) {
  QByteArray jpeg = encodedPicture(stored, "jpeg");
  const QByteArray tiff = QByteArray::fromHex(
      "4d4d002a00000008"          // big-endian TIFF, first IFD at 8
      "0001"                      // one entry
      "011200030000000100060000"  // Orientation (SHORT) = 6
      "00000000");                // no next IFD
  const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
  const int length = app1.size() + 2;
  QByteArray segment = QByteArray::fromHex("ffe1");
  segment.append(static_cast<char>(length >> 8));
  segment.append(static_cast<char>(length & 0xff));
  segment += app1;
  return jpeg.insert(2, segment);  // right after the start-of-image marker
}

}  // namespace kandro::media::testing
