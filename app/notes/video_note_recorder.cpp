#include "app/notes/video_note_recorder.h"

#include <chrono>

#include <QFile>

#include "app/media/audio/capture_resampler.h"
#include "app/media/prep/av_support.h"
#include "app/media/prep/mp4_writer.h"
#include "app/notes/video_note_export.h"
#include "internal/concurrency/serial_queue.h"

namespace kandro::notes {

namespace {
constexpr int kTimeBase = 90000;
constexpr int64_t kStaleUs = 5'000'000;
}  // namespace

// Everything below `queue` is touched on the capture queue only. The queues
// are declared last so that they run their last blocks and join first.
struct VideoNoteRecorder::State {
  Deps deps;
  bool configured = false;
  bool front = true;
  std::unique_ptr<media::AudioInput> microphone;
  std::unique_ptr<media::CaptureResampler> resampler;
  // The recording under way.
  std::optional<QString> path;
  std::unique_ptr<media::Mp4Writer> writer;
  int64_t startUs = 0;
  int64_t lastPtsUs = 0;
  double askedAt = 0;
  std::optional<double> firstPictureAfter;
  int64_t pictureFrames = 0;
  int64_t soundFrames = 0;
  concurrency::SerialQueue queue;
  concurrency::SerialQueue exportQueue;

  double now() const {
    if (deps.now) return deps.now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void event(const QString& line) const {
    // onEvent lives in the owning recorder; the owner moves it to its thread.
    if (onEvent && *onEvent) (*onEvent)(line);
  }
  const std::function<void(const QString&)>* onEvent = nullptr;

  void picture(const media::CapturedFrame& captured) {
    if (!path || captured.width() < 2 || captured.height() < 2) return;
    const std::shared_ptr<const media::I420Frame> i420 = captured.i420();
    if (!i420) return;
    const media::CapturedFrame frame{i420, captured.ptsUs};
    if (!writer) {
      media::Mp4WriterSettings settings;
      settings.size = QSize(frame.image->width & ~1, frame.image->height & ~1);
      settings.timeBaseDen = kTimeBase;
      settings.frameRate = kFrameRate;
      settings.audioSampleRate = resampler ? 48000 : 0;
      settings.audioChannels = resampler ? 1 : 0;
      writer = media::Mp4Writer::create(*path, settings);
      if (!writer) return;
      startUs = frame.ptsUs;
      lastPtsUs = frame.ptsUs;
      firstPictureAfter = now() - askedAt;
    }
    if (frame.ptsUs < lastPtsUs || frame.ptsUs - lastPtsUs >= kStaleUs) return;
    const media::I420Frame& image = *frame.image;
    media::av::Frame picture = media::av::newFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = image.width & ~1;
    picture->height = image.height & ~1;
    picture->data[0] = const_cast<uint8_t*>(image.data.data());
    picture->data[1] = picture->data[0] + image.sizeY();
    picture->data[2] = picture->data[1] + image.sizeUV();
    picture->linesize[0] = image.strideY();
    picture->linesize[1] = picture->linesize[2] = image.strideUV();
    const int64_t pts = (frame.ptsUs - startUs) * kTimeBase / 1'000'000;
    if (writer->writeVideo(*picture, pts, kTimeBase / kFrameRate)) ++pictureFrames;
    lastPtsUs = frame.ptsUs;
  }

  void sound(const media::AudioBuffer& buffer) {
    if (!writer || !resampler) return;  // nothing before the first picture
    std::optional<std::vector<float>> mono = resampler->convert(buffer);
    if (!mono || mono->empty()) return;
    const float* planes[1] = {mono->data()};
    if (writer->writeAudio(planes, static_cast<int>(mono->size()))) ++soundFrames;
  }

  void endRecording() {
    if (microphone) microphone->removeTap();
    path.reset();
    writer.reset();
  }
};

VideoNoteRecorder::VideoNoteRecorder(Deps deps) : state_(std::make_unique<State>()) {
  state_->deps = std::move(deps);
  state_->onEvent = &onEvent;
}

VideoNoteRecorder::~VideoNoteRecorder() {
  State* s = state_.get();
  s->queue.sync([s] {
    s->endRecording();
    if (s->deps.camera) {
      s->deps.camera->setFrameSink(nullptr);
      s->deps.camera->stopRunning();
    }
  });
}

void VideoNoteRecorder::prepare(std::function<void(bool)> done) {
  State* s = state_.get();
  s->queue.async([s, done = std::move(done)] {
    if (!s->configured) {
      media::VideoSource* camera = s->deps.camera;
      if (!camera || !camera->attach(s->deps.front)) return done(false);
      media::CameraFormat format{kWidth, kHeight, {static_cast<double>(kFrameRate)}};
      if (camera->setActiveFormat(format, kFrameRate)) {
        camera->detach();
        return done(false);
      }
      camera->setFrameSink([s](media::CapturedFrame frame) {
        s->queue.async([s, frame = std::move(frame)] { s->picture(frame); });
      });
      s->configured = true;
      s->front = true;
    }
    done(true);
  });
}

void VideoNoteRecorder::setPreviewSink(QVideoSink* sink) {
  if (state_->deps.showPreview) state_->deps.showPreview(sink);
}

void VideoNoteRecorder::startPreview(std::function<void()> done) {
  State* s = state_.get();
  s->queue.async([s, done = std::move(done)] {
    if (s->deps.camera && !s->deps.camera->isRunning()) s->deps.camera->startRunning();
    done();
  });
}

void VideoNoteRecorder::startRecording(const QString& path) {
  State* s = state_.get();
  s->queue.async([s, path] {
    s->endRecording();
    QFile::remove(path);
    s->path = path;
    s->askedAt = s->now();
    s->firstPictureAfter.reset();
    s->pictureFrames = 0;
    s->soundFrames = 0;
    s->microphone = s->deps.makeInput ? s->deps.makeInput() : nullptr;
    s->resampler =
        s->microphone ? media::CaptureResampler::create(s->microphone->inputFormat()) : nullptr;
    if (!s->resampler) return;  // a note without sound
    s->microphone->installTap(4800, [s](const media::AudioBufferView& view) {
      if (auto copy = media::copyPCMBuffer(view)) {
        s->queue.async([s, buffer = std::move(*copy)] { s->sound(buffer); });
      }
    });
  });
}

void VideoNoteRecorder::stop(std::function<void(std::optional<QString>)> done) {
  State* s = state_.get();
  s->queue.async([s, done = std::move(done)] {
    if (!s->path) return done(std::nullopt);
    const QString after = s->firstPictureAfter ? QString::asprintf("%.1f s", *s->firstPictureAfter)
                                               : QStringLiteral("never");
    s->event(QStringLiteral("video message: %1 picture frames, %2 sound buffers, first picture "
                            "after %3")
                 .arg(s->pictureFrames)
                 .arg(s->soundFrames)
                 .arg(after));
    if (s->microphone) s->microphone->removeTap();
    std::optional<QString> movie;
    if (s->writer && s->pictureFrames > 0 && s->writer->finish()) movie = s->path;
    if (!movie && s->path) QFile::remove(*s->path);
    s->endRecording();
    done(movie);
  });
}

void VideoNoteRecorder::stopSession() {
  State* s = state_.get();
  s->queue.async([s] {
    if (s->deps.camera && s->deps.camera->isRunning()) s->deps.camera->stopRunning();
  });
}

void VideoNoteRecorder::switchCamera() {
  State* s = state_.get();
  s->queue.async([s] {
    media::VideoSource* camera = s->deps.camera;
    if (!camera || !s->configured) return;
    const std::optional<media::CameraDevice> other =
        s->front ? s->deps.back : std::optional<media::CameraDevice>(s->deps.front);
    if (!other) return;  // the other side has no camera: keep this one
    const bool running = camera->isRunning();
    camera->detach();
    const bool moved = camera->attach(*other);
    if (!moved) {
      (void)camera->attach(s->front ? s->deps.front : *s->deps.back);
    } else {
      s->front = !s->front;
    }
    if (running) camera->startRunning();
  });
}

void VideoNoteRecorder::makeVideoNote(const QString& movie, const QString& fileId,
                                      std::function<void(media::PrepareResult)> done) {
  State* s = state_.get();
  const QString folder = s->deps.exportFolder;
  s->exportQueue.async([movie, fileId, folder, done = std::move(done)] {
    done(exportVideoNote(movie, fileId, folder));
  });
}

}  // namespace kandro::notes
