// Test-only: a camera stand-in for the message recorder's video notes.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/notes/video_note_capture.h"

namespace kandro::notes::testing {

// A camera that answers at once; the movie it "records" is a small file.
class FakeVideoCapture final : public VideoNoteCapture {
 public:
  bool ready = true;
  bool picture = true;
  bool exportFails = false;
  QString recordingPath;
  int sessionsStopped = 0;
  int switches = 0;
  QPointer<QVideoSink> previewSink;
  QString noteFile;  // copied as the finished note when set

  void prepare(std::function<void(bool)> done) override { done(ready); }
  void startPreview(std::function<void()> done) override { done(); }
  void startRecording(const QString& path) override {
    recordingPath = path;
    QFile f(path);
    (void)f.open(QIODevice::WriteOnly);
    f.write("raw movie");
  }
  void stop(std::function<void(std::optional<QString>)> done) override {
    done(picture ? std::optional<QString>(recordingPath) : std::nullopt);
  }
  void stopSession() override { ++sessionsStopped; }
  void switchCamera() override { ++switches; }
  // The live picture: one frame of a plain colour, shown at once.
  void setPreviewSink(QVideoSink* sink) override {
    previewSink = sink;
    if (!sink) return;
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return;
    for (int y = 0; y < 48; ++y) {
      uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
      for (int x = 0; x < 64; ++x) {
        line[4 * x] = 0x20;
        line[4 * x + 1] = 0xa0;
        line[4 * x + 2] = 0x60;
        line[4 * x + 3] = 0xff;
      }
    }
    frame.unmap();
    sink->setVideoFrame(frame);
  }
  void makeVideoNote(const QString& movie, const QString& fileId,
                     std::function<void(media::PrepareResult)> done) override {
    QFile::remove(movie);
    if (exportFails) {
      done(media::MediaProcessingError::unreadable());
      return;
    }
    media::PreparedMedia note;
    note.fileURL = QFileInfo(movie).dir().filePath(fileId + ".mp4");
    QFile::remove(note.fileURL);
    if (noteFile.isEmpty() || !QFile::copy(noteFile, note.fileURL)) {
      QFile f(note.fileURL);
      (void)f.open(QIODevice::WriteOnly);
    }
    note.payload.fileId = fileId.toStdString();
    note.payload.type = "video_note";
    note.payload.mime = "video/mp4";
    done(note);
  }
};

}  // namespace kandro::notes::testing
