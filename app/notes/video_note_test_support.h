// Test-only helpers of the video note tests: what ffprobe says of a file,
// and the order of an MPEG-4 file's top-level boxes.
#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kandro::notes::testing {

// The top-level box types of an MPEG-4 file, in file order.
inline QStringList topLevelBoxes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  QStringList out;
  qsizetype at = 0;
  while (at + 8 <= b.size()) {
    quint64 size = (quint64(uchar(b[at])) << 24) | (quint64(uchar(b[at + 1])) << 16) |
                   (quint64(uchar(b[at + 2])) << 8) | quint64(uchar(b[at + 3]));
    out << QString::fromLatin1(b.mid(at + 4, 4));
    if (size == 1 && at + 16 <= b.size()) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | uchar(b[at + 8 + i]);
    }
    if (size < 8) break;
    at += static_cast<qsizetype>(size);
  }
  return out;
}

inline QJsonObject ffprobe(const QString& path) {
  QProcess p;
  p.start(QStringLiteral(KANDRO_FFPROBE),
          {"-v", "error", "-show_entries",
           "stream=codec_type,codec_name,width,height,r_frame_rate:format=duration", "-of", "json",
           path});
  EXPECT_TRUE(p.waitForFinished(30000));
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

}  // namespace kandro::notes::testing
