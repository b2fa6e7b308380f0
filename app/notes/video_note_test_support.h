// Test-only helpers of the video note tests: what ffprobe says of a file,
// the order of an MPEG-4 file's top-level boxes, and ffmpeg runs that make
// fixtures and show a file's first picture.
#pragma once

#include <optional>

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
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

// Runs ffmpeg with `args`; its standard output, or nothing when it failed.
inline std::optional<QByteArray> runFfmpeg(const QStringList& args) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(ffmpeg, QStringList{"-v", "error", "-y"} + args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return std::nullopt;
  }
  return p.readAllStandardOutput();
}

// The first picture of `path` as ffmpeg shows it after `filters`, at
// `side` × `side`; `turned`: with the file's display transform applied.
inline QImage firstPicture(const QString& path, const QString& filters, int side, bool turned) {
  QStringList args;
  if (!turned) args << "-noautorotate";
  args << "-i" << path << "-frames:v"
       << "1"
       << "-vf" << filters + QStringLiteral(",scale=%1:%1").arg(side) << "-f"
       << "rawvideo"
       << "-pix_fmt"
       << "rgb24"
       << "-";
  const std::optional<QByteArray> raw = runFfmpeg(args);
  if (!raw || raw->size() != side * side * 3) return {};
  return QImage(reinterpret_cast<const uchar*>(raw->constData()), side, side, side * 3,
                QImage::Format_RGB888)
      .copy();
}

// Whether the file's video stream carries a display transform.
inline bool hasDisplayTransform(const QString& path) {
  QProcess p;
  p.start(QStringLiteral(KANDRO_FFPROBE), {"-v", "error", "-show_streams", path});
  EXPECT_TRUE(p.waitForFinished(30000));
  return p.readAllStandardOutput().contains("Display Matrix");
}

}  // namespace kandro::notes::testing
