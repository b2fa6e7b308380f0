// VideoNoteRecorder: the capture of round video notes. The camera and the
// microphone feed one serial capture queue; while a recording runs, the
// pictures (H.264) and the sound (AAC, 48 kHz mono) go into an MPEG-4 file
// that the message recorder names in its private temporary folder. The file
// is opened at the first picture, so sound before it is not kept. The export
// (video_note_export.h) turns the finished file into the note.
//
// There is no capture permission on this platform: a camera or microphone
// that fails to open is the refusal that `prepare` answers.
//
// Thread safety: the VideoNoteCapture members may be called from any thread
// (the main thread in the app); their work runs on the capture queue and
// their answers come from the capture queue or the export queue. Pictures
// and sound arrive on their devices' threads and only move to the queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/media/audio/audio_input.h"
#include "app/media/video/video_source.h"
#include "app/notes/video_note_capture.h"

namespace kandro::notes {

class VideoNoteRecorder final : public VideoNoteCapture {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;
  static constexpr int kFrameRate = 30;

  struct Deps {
    media::VideoSource* camera = nullptr;  // not owned, outlives the recorder
    media::CameraDevice front;
    std::optional<media::CameraDevice> back;
    // A new microphone input for each recording.
    std::function<std::unique_ptr<media::AudioInput>()> makeInput;
    std::function<double()> now;  // seconds on a steady clock
    QString exportFolder;         // the media folder "video_note" when empty
    // Sends the camera's live picture to a sink (the camera's preview).
    std::function<void(QVideoSink*)> showPreview;
  };

  explicit VideoNoteRecorder(Deps deps);
  // Ends a recording without finishing it and joins both queues.
  ~VideoNoteRecorder() override;

  void prepare(std::function<void(bool)> done) override;
  void startPreview(std::function<void()> done) override;
  void startRecording(const QString& path) override;
  void stop(std::function<void(std::optional<QString>)> done) override;
  void stopSession() override;
  void switchCamera() override;
  void setPreviewSink(QVideoSink* sink) override;
  void makeVideoNote(const QString& movie, const QString& fileId,
                     std::function<void(media::PrepareResult)> done) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kandro::notes
