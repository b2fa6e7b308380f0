// The video-note recorder as the message recorder drives it: camera and
// microphone preparation, the preview session, recording into a raw file,
// and the export of the raw file into a round video note. Every answer may
// arrive on any thread; the message recorder moves it to the main thread.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/media/prep/media_preparation.h"

class QVideoSink;

namespace kandro::notes {

class VideoNoteCapture {
 public:
  virtual ~VideoNoteCapture() = default;
  // Event texts (interruptions, failures, stop summaries).
  std::function<void(const QString&)> onEvent;

  // Asks for the camera, then the microphone, then configures the session;
  // false at the first refusal or failure.
  virtual void prepare(std::function<void(bool ready)> done) = 0;
  virtual void startPreview(std::function<void()> done) = 0;
  virtual void startRecording(const QString& path) = 0;
  // The raw movie, or nothing when no picture was written.
  virtual void stop(std::function<void(std::optional<QString> movie)> done) = 0;
  virtual void stopSession() = 0;
  virtual void switchCamera() = 0;
  // Where the live camera picture goes from now on; none: nowhere. Called
  // on the main thread.
  virtual void setPreviewSink(QVideoSink* sink) { (void)sink; }
  // Exports `movie` as the note `fileId`; the movie is gone afterwards.
  virtual void makeVideoNote(const QString& movie, const QString& fileId,
                             std::function<void(media::PrepareResult)> done) = 0;
};

}  // namespace kandro::notes
