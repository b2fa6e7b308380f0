#include "app/notes/video_note_camera.h"

#include "app/media/audio/qt_audio_input.h"

namespace kandro::notes {

std::unique_ptr<VideoNoteCamera> VideoNoteCamera::open() {
  auto device = media::QtCameraSource::preferredCamera({});
  if (!device) return nullptr;
  return std::make_unique<VideoNoteCamera>(std::move(*device));
}

VideoNoteCamera::VideoNoteCamera(media::CameraDevice device)
    : source_(std::make_unique<media::QtCameraSource>()) {
  VideoNoteRecorder::Deps deps;
  deps.camera = source_.get();
  deps.front = std::move(device);
  deps.makeInput = [] {
    return std::unique_ptr<media::AudioInput>(std::make_unique<media::QtAudioInput>());
  };
  media::QtCameraSource* source = source_.get();
  deps.showPreview = [source](QVideoSink* sink) { source->setPreviewSink(sink); };
  recorder_ = std::make_unique<VideoNoteRecorder>(std::move(deps));
}

VideoNoteCamera::~VideoNoteCamera() { recorder_.reset(); }

}  // namespace kandro::notes
