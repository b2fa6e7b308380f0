#include "app/notes/video_note_recorder.h"

#include <future>

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/video_note_test_support.h"

namespace kandro::notes {
namespace {

// A camera whose pictures the test hands over.
class HandCamera final : public media::VideoSource {
 public:
  bool opens = true;
  bool running = false;
  std::string attached;

  bool attach(const media::CameraDevice& device) override {
    if (opens) attached = device.uniqueID;
    return opens;
  }
  void detach() override { attached.clear(); }
  std::optional<std::string> setActiveFormat(const media::CameraFormat&, int32_t) override {
    return std::nullopt;
  }
  void setFrameSink(FrameSink s) override {
    std::lock_guard lock(mu_);
    sink_ = std::move(s);
  }
  bool hasFrameSink() const override { return sink_ != nullptr; }
  void startRunning() override { running = true; }
  void stopRunning() override { running = false; }
  bool isRunning() const override { return running; }
  void show(std::shared_ptr<const media::I420Frame> image, int64_t ptsUs) {
    std::lock_guard lock(mu_);
    if (sink_) sink_(media::CapturedFrame{std::move(image), ptsUs});
  }

 private:
  std::mutex mu_;
  FrameSink sink_;
};

class VideoNoteRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::unique_ptr<VideoNoteRecorder> make() {
    VideoNoteRecorder::Deps deps;
    deps.camera = &camera_;
    deps.front = {"front", {}};
    deps.makeInput = [this] {
      auto mic = std::make_unique<media::testing::HandMicrophone>();
      mic_ = mic.get();
      return mic;
    };
    deps.now = [this] { return clock_.load(); };
    deps.exportFolder = dir_.filePath("video_note");
    auto r = std::make_unique<VideoNoteRecorder>(std::move(deps));
    r->onEvent = [this](const QString& line) {
      std::lock_guard lock(mu_);
      events_.push_back(line);
    };
    return r;
  }
  static bool prepare(VideoNoteRecorder& r) {
    std::promise<bool> ready;
    r.prepare([&](bool ok) { ready.set_value(ok); });
    return ready.get_future().get();
  }
  static std::optional<QString> stop(VideoNoteRecorder& r) {
    std::promise<std::optional<QString>> movie;
    r.stop([&](std::optional<QString> m) { movie.set_value(m); });
    return movie.get_future().get();
  }
  static void preview(VideoNoteRecorder& r) {
    std::promise<void> started;
    r.startPreview([&] { started.set_value(); });
    started.get_future().get();
  }
  QString lastEvent() {
    std::lock_guard lock(mu_);
    return events_.empty() ? QString() : events_.back();
  }

  QTemporaryDir dir_;
  HandCamera camera_;
  media::testing::HandMicrophone* mic_ = nullptr;
  std::atomic<double> clock_{10};
  std::mutex mu_;
  std::vector<QString> events_;
};

TEST_F(VideoNoteRecorderTest, FiveSecondsOfCameraAndSoundBecomeASquareNote) {
  auto r = make();
  ASSERT_TRUE(prepare(*r));
  EXPECT_EQ(camera_.attached, "front");
  preview(*r);
  EXPECT_TRUE(camera_.running);
  const QString raw = dir_.filePath("videonote-a.mov");
  r->startRecording(raw);
  preview(*r);  // a barrier: the recording has started on the queue
  ASSERT_NE(mic_, nullptr);
  mic_->speak(testing::tone(440, 4800));  // before the first picture: not kept
  clock_ = 10.43;
  auto image = std::make_shared<media::I420Frame>(media::I420Frame::black(1280, 720));
  for (int k = 0; k < 150; ++k) {
    auto frame = std::make_shared<media::I420Frame>(*image);
    std::fill_n(frame->data.begin(), frame->sizeY(), static_cast<uint8_t>(40 + k));
    camera_.show(frame, 1'000'000 + k * 1'000'000LL / 30);
    mic_->speak(testing::tone(440, 1600));
  }
  const std::optional<QString> movie = stop(*r);
  ASSERT_EQ(movie, raw);
  EXPECT_EQ(lastEvent(),
            "video message: 150 picture frames, 150 sound buffers, first picture after 0.4 s");

  std::promise<media::PrepareResult> exported;
  r->makeVideoNote(*movie, "note-a", [&](media::PrepareResult res) { exported.set_value(res); });
  const media::PrepareResult result = exported.get_future().get();
  ASSERT_TRUE(std::holds_alternative<media::PreparedMedia>(result));
  const auto& note = std::get<media::PreparedMedia>(result);
  EXPECT_FALSE(QFile::exists(raw));
  EXPECT_EQ(note.fileURL, dir_.filePath("video_note/note-a.mp4"));
  EXPECT_NEAR(static_cast<double>(*note.payload.durationMs), 5000, 34);
  const QJsonObject probe = testing::ffprobe(note.fileURL);
  QStringList codecs;
  for (const auto& value : probe["streams"].toArray()) {
    const QJsonObject s = value.toObject();
    codecs << s["codec_name"].toString();
    if (s["codec_type"] == "video") {
      EXPECT_EQ(s["width"].toInt(), 512);
      EXPECT_EQ(s["height"].toInt(), 512);
      EXPECT_EQ(s["r_frame_rate"].toString(), "30/1");
    }
  }
  EXPECT_EQ(codecs, (QStringList{"h264", "aac"}));
  const QStringList boxes = testing::topLevelBoxes(note.fileURL);
  EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
}

TEST_F(VideoNoteRecorderTest, NoPictureMeansNoMovieAndAClosedCameraMeansNoNote) {
  auto r = make();
  ASSERT_TRUE(prepare(*r));
  const QString raw = dir_.filePath("videonote-b.mov");
  r->startRecording(raw);
  preview(*r);
  mic_->speak(testing::tone(440, 4800));
  EXPECT_EQ(stop(*r), std::nullopt);
  EXPECT_EQ(lastEvent(),
            "video message: 0 picture frames, 0 sound buffers, first picture after never");
  EXPECT_FALSE(QFile::exists(raw));
  EXPECT_EQ(stop(*r), std::nullopt);  // nothing under way

  camera_.opens = false;
  auto closed = make();
  EXPECT_FALSE(prepare(*closed));
  closed->switchCamera();  // no other camera: nothing changes
}

}  // namespace
}  // namespace kandro::notes
