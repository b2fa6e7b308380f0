#include "app/notes/message_recorder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "app/media/audio/hand_audio_devices.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/notes/fake_video_capture.h"
#include "app/notes/media_chain.h"
#include "app/notes/notes_test_support.h"
#include "app/platform/stored_settings.h"

namespace kandro::notes {
namespace {

class DeniedMicrophone final : public media::MicrophonePermission {
 public:
  media::RecordPermission current() const override { return media::RecordPermission::denied; }
  void request(std::function<void(bool)> answer) override { answer(false); }
};

using testing::FakeVideoCapture;

class MessageRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QSettings().remove(app::stored::kComposerRecordKind.key);
  }
  std::unique_ptr<MessageRecorder> makeRecorder(QString kind = "voice") {
    if (!kind.isEmpty()) QSettings().setValue(app::stored::kComposerRecordKind.key, kind);
    MessageRecorder::Deps deps;
    deps.makeVoiceInput = [this]() -> std::unique_ptr<media::AudioInput> {
      if (noInput_) return nullptr;
      auto mic = std::make_unique<media::testing::HandMicrophone>();
      mic_ = mic.get();
      return mic;
    };
    deps.callIsIdle = [this] { return callIdle_; };
    deps.chain = &chain_;
    deps.video = noCamera_ ? nullptr : &video_;
    deps.insertOutgoingMediaRow = [this](const media::PreparedMedia& m, const QString& peer) {
      sent_.emplace_back(m, peer);
    };
    deps.now = [this] { return clock_; };
    deps.voiceFolder = dir_.filePath("voice");
    QDir().mkpath(deps.voiceFolder);
    if (permission_) deps.permission = permission_;
    auto recorder = std::make_unique<MessageRecorder>(std::move(deps));
    recorder->log = [this](const QString& line) { log_.push_back(line); };
    return recorder;
  }
  // Lets the queued steps (permission answers, levels, camera answers) run.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void startVoice(MessageRecorder& r) {
    r.start();
    settle();
    ASSERT_EQ(r.phase(), RecorderPhase::recording);
  }

  QTemporaryDir dir_;
  media::testing::HandMicrophone* mic_ = nullptr;
  MediaChain chain_;
  FakeVideoCapture video_;
  std::shared_ptr<media::MicrophonePermission> permission_;
  std::vector<std::pair<media::PreparedMedia, QString>> sent_;
  std::vector<QString> log_;
  double clock_ = 1000;
  bool callIdle_ = true;
  bool noInput_ = false;
  bool noCamera_ = false;
};

TEST_F(MessageRecorderTest, RefusalsLeaveTheRecorderIdleWithTheirText) {
  struct Case {
    const char* name;
    const char* kind;
    bool inCall;
    bool deniedMic;
    bool cameraReady;
    bool noInput;
    const char* error;
    int recordingsCounted;
  };
  const std::array cases = {
      Case{"in a call", "voice", true, false, true, false,
           "Voice and video messages cannot be recorded during a call.", 0},
      Case{"microphone refused", "voice", false, true, true, false,
           "Allow the microphone in Settings to record voice messages.", 1},
      Case{"no microphone", "voice", false, false, true, true, "The microphone is not available.",
           1},
      Case{"camera refused", "videoNote", false, false, false, false,
           "Allow the camera and the microphone in Settings to record video messages.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    callIdle_ = !c.inCall;
    permission_ = c.deniedMic ? std::make_shared<DeniedMicrophone>() : nullptr;
    video_.ready = c.cameraReady;
    noInput_ = c.noInput;
    const int before = chain_.recordings();
    auto r = makeRecorder(c.kind);
    r->start();
    settle();
    EXPECT_EQ(r->phase(), RecorderPhase::idle);
    EXPECT_EQ(r->error(), c.error);
    EXPECT_FALSE(r->starting());
    EXPECT_EQ(chain_.recordings() - before, c.recordingsCounted);
  }
  EXPECT_EQ(log_.back(), "voice message: recording did not start: input 0.0 Hz 0 ch");
  EXPECT_TRUE(QDir(dir_.filePath("voice")).isEmpty());
}

TEST_F(MessageRecorderTest, AVoiceNoteGoesThroughPreviewToTheChat) {
  auto r = makeRecorder();
  startVoice(*r);
  EXPECT_EQ(chain_.recordings(), 1);
  r->start();  // already recording: nothing changes
  EXPECT_EQ(chain_.recordings(), 1);
  mic_->speak(testing::tone(300, 48000));
  r->stop();
  ASSERT_EQ(r->phase(), RecorderPhase::preview);
  ASSERT_TRUE(r->preview()->hasNote());
  const media::PreparedMedia note = *r->preview()->note();
  EXPECT_EQ(note.fileURL, dir_.filePath("voice/" + r->fileId() + ".ogg"));
  EXPECT_EQ(note.payload.type, "voice");
  EXPECT_EQ(note.payload.mime, "audio/ogg");
  EXPECT_EQ(note.payload.durationMs, 1000);
  EXPECT_EQ(note.payload.size, QFileInfo(note.fileURL).size());
  EXPECT_GT(*note.payload.size, 0);
  ASSERT_TRUE(note.payload.thumb.has_value());
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(*note.payload.thumb)).size(), 64);
  EXPECT_FALSE(note.payload.w.has_value());

  r->send("bob");
  EXPECT_EQ(r->phase(), RecorderPhase::idle);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].second, "bob");
  EXPECT_EQ(sent_[0].first.fileURL, note.fileURL);
  r->send("bob");  // not in preview: nothing
  EXPECT_EQ(sent_.size(), 1u);
  // A later recording's cancel leaves the sent note's file alone.
  startVoice(*r);
  r->cancel();
  EXPECT_TRUE(QFile::exists(note.fileURL));
}

TEST_F(MessageRecorderTest, ShortVoiceNotesAndCancelledPreviewsLeaveNoFile) {
  auto r = makeRecorder();
  startVoice(*r);
  mic_->speak(testing::tone(300, 23990));  // 499 ms
  r->stop();
  EXPECT_EQ(r->phase(), RecorderPhase::idle);
  EXPECT_TRUE(r->error().isEmpty());
  EXPECT_TRUE(QDir(dir_.filePath("voice")).isEmpty());

  startVoice(*r);
  mic_->speak(testing::tone(300, 24000));
  r->stop();
  ASSERT_EQ(r->phase(), RecorderPhase::preview);
  const QString path = r->preview()->path();
  EXPECT_TRUE(QFile::exists(path));
  r->cancel();
  EXPECT_EQ(r->phase(), RecorderPhase::idle);
  EXPECT_FALSE(r->preview()->hasNote());
  EXPECT_FALSE(QFile::exists(path));

  startVoice(*r);
  mic_->speak(testing::tone(300, 4800));
  r->cancel();  // while recording
  EXPECT_TRUE(QDir(dir_.filePath("voice")).isEmpty());
}

TEST_F(MessageRecorderTest, RecordingsStopThemselvesAtTheirLimit) {
  struct Case {
    const char* kind;
    double limit;
  };
  for (const Case& c : {Case{"voice", 600}, Case{"videoNote", 120}, Case{"round", 120}}) {
    SCOPED_TRACE(c.kind);
    auto r = makeRecorder(c.kind);
    r->start();
    settle();
    ASSERT_EQ(r->phase(), RecorderPhase::recording);
    clock_ += c.limit - 0.1;
    r->tick();
    settle();
    EXPECT_EQ(r->phase(), RecorderPhase::recording);
    clock_ += 0.1;
    r->tick();
    r->tick();  // a second stop finds the recording already ended
    settle();
    EXPECT_DOUBLE_EQ(r->meter()->elapsed(), c.limit);
    EXPECT_NE(r->phase(), RecorderPhase::recording);
    r->cancel();
  }
}

TEST_F(MessageRecorderTest, LiveLevelsKeepTheNewest36) {
  auto r = makeRecorder();
  for (int i = 0; i < 50; ++i) r->meter()->receiveLevel(static_cast<float>(i) / 100.0f);
  ASSERT_EQ(r->meter()->liveLevels().size(), 36);
  EXPECT_FLOAT_EQ(r->meter()->liveLevels().front(), 0.14f);
  EXPECT_FLOAT_EQ(r->meter()->liveLevels().back(), 0.49f);
  EXPECT_FLOAT_EQ(r->meter()->level(), 0.49f);

  // The voice recorder's levels arrive through the main thread.
  startVoice(*r);
  EXPECT_TRUE(r->meter()->liveLevels().isEmpty());
  mic_->speak(std::vector<float>(960 * 3, 0.3f));
  r->lock();
  EXPECT_EQ(r->phase(), RecorderPhase::recordingLocked);
  r->stop();
  settle();
  EXPECT_EQ(r->meter()->liveLevels(), (QList<float>{1.0f, 1.0f, 1.0f}));
}

TEST_F(MessageRecorderTest, KindTogglesOnlyWhileIdle) {
  QSettings().remove(app::stored::kComposerRecordKind.key);
  auto r = makeRecorder(QString());
  EXPECT_EQ(r->kindRaw(), "videoNote");  // the default
  r->toggleKind();
  EXPECT_EQ(r->kindRaw(), "voice");
  startVoice(*r);
  r->toggleKind();
  EXPECT_EQ(r->kindRaw(), "voice");
  r->switchCamera();  // a voice recording has no camera
  EXPECT_EQ(video_.switches, 0);
  r->cancel();
  QSettings().setValue(app::stored::kComposerRecordKind.key, "anything");
  r->toggleKind();
  EXPECT_EQ(r->kindRaw(), "voice");
}

TEST_F(MessageRecorderTest, WithoutACameraEveryHoldRecordsAVoiceNote) {
  noCamera_ = true;
  // The stored kind asks for video notes (or nothing is stored: the default).
  for (const QString kind : {QStringLiteral("videoNote"), QString()}) {
    SCOPED_TRACE(kind.toStdString());
    QSettings().remove(app::stored::kComposerRecordKind.key);
    auto r = makeRecorder(kind);
    EXPECT_FALSE(r->canRecordVideo());
    EXPECT_TRUE(r->isVoice());
    r->toggleKind();
    EXPECT_EQ(r->kindRaw(), "voice");
    EXPECT_EQ(QSettings().value(app::stored::kComposerRecordKind.key).toString(), kind)
        << "the stored choice waits for a camera";
    startVoice(*r);
    EXPECT_TRUE(r->error().isEmpty());
    mic_->speak(testing::tone(300, 48000));
    r->stop();
    ASSERT_EQ(r->phase(), RecorderPhase::preview);
    EXPECT_EQ(r->preview()->type(), "voice");
    r->cancel();
  }
  noCamera_ = false;
  EXPECT_TRUE(makeRecorder("videoNote")->canRecordVideo());
}

TEST_F(MessageRecorderTest, VideoNotesRecordPrivatelyAndReachPreview) {
  auto r = makeRecorder("videoNote");
  r->start();
  settle();
  ASSERT_EQ(r->phase(), RecorderPhase::recording);
  // The raw capture lives in the owner-only folder, not the shared /tmp.
  EXPECT_EQ(QFileInfo(video_.recordingPath).absolutePath(),
            QFileInfo(media::privateTempFolder()).absoluteFilePath());
  struct stat st {};
  ASSERT_EQ(::stat(media::privateTempFolder().toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r->switchCamera();
  EXPECT_EQ(video_.switches, 1);
  clock_ += 3.3;
  r->tick();
  r->stop();
  settle();
  ASSERT_EQ(r->phase(), RecorderPhase::preview);
  EXPECT_EQ(r->preview()->type(), "video_note");
  EXPECT_EQ(video_.sessionsStopped, 1);
  EXPECT_EQ(log_.back(), "video message: 3.3 s recorded, closed in 0.0 s, prepared in 0.0 s");
  const QString note = r->preview()->path();
  r->cancel();
  EXPECT_FALSE(QFile::exists(note));

  video_.picture = false;
  r->start();
  settle();
  r->stop();
  settle();
  EXPECT_EQ(r->phase(), RecorderPhase::idle);
  EXPECT_EQ(log_.back(),
            "video message: nothing was recorded in 0.0 s, the camera gave no picture");

  video_.picture = true;
  video_.exportFails = true;
  r->start();
  settle();
  r->stop();
  settle();
  EXPECT_EQ(r->phase(), RecorderPhase::idle);
  EXPECT_FALSE(r->error().isEmpty());
  EXPECT_EQ(log_.back(), QStringLiteral("\u2717 video message: ") + r->error());
  EXPECT_FALSE(QFile::exists(video_.recordingPath));
}

}  // namespace
}  // namespace kandro::notes
