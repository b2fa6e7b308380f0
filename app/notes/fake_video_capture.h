// Test-only: a camera stand-in for the message recorder's video notes.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
  void makeVideoNote(const QString& movie, const QString& fileId,
                     std::function<void(media::PrepareResult)> done) override {
    QFile::remove(movie);
    if (exportFails) {
      done(media::MediaProcessingError::unreadable());
      return;
    }
    media::PreparedMedia note;
    note.fileURL = QFileInfo(movie).dir().filePath(fileId + ".mp4");
    QFile f(note.fileURL);
    (void)f.open(QIODevice::WriteOnly);
    note.payload.fileId = fileId.toStdString();
    note.payload.type = "video_note";
    note.payload.mime = "video/mp4";
    done(note);
  }
};

}  // namespace kandro::notes::testing
