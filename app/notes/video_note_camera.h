// VideoNoteCamera: the machine's camera as the video-note recorder uses it,
// a QtCameraSource with a VideoNoteRecorder over it (the camera's live
// picture goes to the recorder's preview sink). Made only where a camera is
// listed; the microphone is the system's default input.
//
// Thread safety: made, used and destroyed on the main thread.
#pragma once

#include <memory>

#include "app/media/video/qt_camera_source.h"
#include "app/notes/video_note_recorder.h"

namespace kandro::notes {

class VideoNoteCamera {
 public:
  // None where no camera is listed.
  static std::unique_ptr<VideoNoteCamera> open();

  explicit VideoNoteCamera(media::CameraDevice device);
  ~VideoNoteCamera();

  VideoNoteCapture* capture() const { return recorder_.get(); }

 private:
  std::unique_ptr<media::QtCameraSource> source_;
  std::unique_ptr<VideoNoteRecorder> recorder_;  // goes before source_
};

}  // namespace kandro::notes
