#include "app/speech/voice_to_text_settings_model.h"

#include <array>

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "app/media/prep/private_temp_folder.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::speech {
namespace {

// Writes a file at each start, as the microphone would.
class FakeRecorder final : public CheckRecorder {
 public:
  int starts = 0;
  int stops = 0;
  bool refuse = false;
  Status start(const QString& path) override {
    ++starts;
    if (refuse) return errors::make("no input");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("ogg");
    return okStatus();
  }
  void stop() override { ++stops; }
};

class RefusedPermission final : public media::MicrophonePermission {
 public:
  media::RecordPermission current() const override { return media::RecordPermission::denied; }
  void request(std::function<void(bool)> answer) override { answer(false); }
};

class VoiceToTextSettingsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    app::openUserSettings()->remove(app::stored::kTranscriptionConsent.name());
  }

  std::unique_ptr<VoiceToTextSettingsModel> makeModel(
      std::shared_ptr<media::MicrophonePermission> permission = {}) {
    VoiceToTextSettingsModel::Deps deps;
    auto recorder = std::make_unique<FakeRecorder>();
    recorder_ = recorder.get();
    deps.recorder = std::move(recorder);
    deps.permission = std::move(permission);
    deps.after = [this](int ms, std::function<void()> fire) {
      timers_.push_back({ms, std::move(fire)});
    };
    deps.recognize = [this](const QString& path,
                            std::function<void(Result<VoiceCheckResult>)> done) {
      recognized_.push_back(path);
      pendingAnswer_ = std::move(done);
    };
    deps.newPath = [this] { return dir_.filePath(QString("check-%1.ogg").arg(++paths_)); };
    deps.languageName = [](const QString& id) { return "Name of " + id; };
    return std::make_unique<VoiceToTextSettingsModel>(std::move(deps), nullptr);
  }
  void answer(Result<VoiceCheckResult> result) {
    ASSERT_TRUE(pendingAnswer_);
    auto done = std::move(pendingAnswer_);
    pendingAnswer_ = nullptr;
    done(std::move(result));
  }

  struct Timer {
    int ms;
    std::function<void()> fire;
  };
  QTemporaryDir dir_;
  FakeRecorder* recorder_ = nullptr;
  std::vector<Timer> timers_;
  std::vector<QString> recognized_;
  std::function<void(Result<VoiceCheckResult>)> pendingAnswer_;
  int paths_ = 0;
};

using Check = VoiceToTextSettingsModel::Check;

TEST_F(VoiceToTextSettingsModelTest, ARecordingStopsItselfAfterTenSeconds) {
  auto model = makeModel();
  model->startCheck();
  ASSERT_EQ(model->check(), Check::recording);
  ASSERT_EQ(timers_.size(), 1u);
  EXPECT_EQ(timers_[0].ms, 10000);
  timers_[0].fire();
  EXPECT_EQ(model->check(), Check::working);
  EXPECT_EQ(recorder_->stops, 1);
  ASSERT_EQ(recognized_.size(), 1u);
  EXPECT_EQ(recognized_[0], dir_.filePath("check-1.ogg"));
}

TEST_F(VoiceToTextSettingsModelTest, AnEarlierChecksTimerDoesNotStopTheNextRecording) {
  auto model = makeModel();
  model->startCheck();
  model->stopCheck();  // by hand, "after 3 s"
  EXPECT_EQ(model->check(), Check::working);
  answer(VoiceCheckResult{"hello there", "en-US", 1.0});
  ASSERT_EQ(model->check(), Check::done);
  model->startCheck();
  ASSERT_EQ(model->check(), Check::recording);
  ASSERT_EQ(timers_.size(), 2u);
  timers_[0].fire();  // the first check's ten seconds
  EXPECT_EQ(model->check(), Check::recording);
  EXPECT_EQ(recorder_->stops, 1);
  timers_[1].fire();
  EXPECT_EQ(model->check(), Check::working);
  EXPECT_EQ(recognized_.back(), dir_.filePath("check-2.ogg"));
}

TEST_F(VoiceToTextSettingsModelTest, SuccessDeletesTheRecordingAndFormatsTheDetailWithAPoint) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto model = makeModel();
  model->startCheck();
  model->stopCheck();
  const QString path = dir_.filePath("check-1.ogg");
  ASSERT_TRUE(QFile::exists(path));
  answer(VoiceCheckResult{"hello there", "en-US", 1.0});
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(model->check(), Check::done);
  EXPECT_EQ(model->resultText(), "hello there");
  EXPECT_EQ(model->resultDetail(), "Name of en-US, 1.0 s");
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(model->recording().has_value());
  EXPECT_EQ(VoiceToTextSettingsModel::detailLine("X", 12.345), "X, 12.3 s");
}

TEST_F(VoiceToTextSettingsModelTest, FailuresShowTheirTextAndKeepTheRecording) {
  struct Case {
    const char* name;
    Result<VoiceCheckResult> result;
    const char* message;
  };
  const std::array cases = {
      Case{"empty text", VoiceCheckResult{"", "en-US", 0.5}, "No speech was recognized."},
      Case{"not authorized", SpeechFailure::make(SpeechFailure::Kind::notAuthorized),
           "Allow speech recognition in Settings to turn messages into text."},
      Case{"unsupported", SpeechFailure::make(SpeechFailure::Kind::unsupported),
           "The recording could not be recognized."},
      Case{"failed", SpeechFailure::make(SpeechFailure::Kind::failed, "unreadable"),
           "The recording could not be recognized."},
      Case{"another error", errors::make("disk"), "The recording could not be recognized."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = makeModel();
    model->startCheck();
    model->stopCheck();
    const QString path = *model->recording();
    answer(c.result);
    EXPECT_EQ(model->check(), Check::failed);
    EXPECT_EQ(model->failureMessage(), c.message);
    // An empty text is a success: its file goes.
    EXPECT_EQ(QFile::exists(path), std::string(c.name) != "empty text");
  }
}

TEST_F(VoiceToTextSettingsModelTest, TheMicrophoneFailuresEndTheCheckAtOnce) {
  auto refused = makeModel(std::make_shared<RefusedPermission>());
  refused->startCheck();
  EXPECT_EQ(refused->check(), Check::failed);
  EXPECT_EQ(refused->failureMessage(),
            "Allow the microphone in Settings to record voice messages.");
  EXPECT_EQ(recorder_->starts, 0);

  auto busy = makeModel();
  recorder_->refuse = true;
  busy->startCheck();
  EXPECT_EQ(busy->check(), Check::failed);
  EXPECT_EQ(busy->failureMessage(), "The microphone is not available.");
  EXPECT_FALSE(busy->recording().has_value());
  EXPECT_TRUE(timers_.empty());
}

TEST_F(VoiceToTextSettingsModelTest, ConsentSendsTheSameRecordingAgainOrReturnsToIdle) {
  auto model = makeModel();
  model->startCheck();
  model->stopCheck();
  answer(SpeechFailure::make(SpeechFailure::Kind::needsConsent));
  EXPECT_TRUE(model->askingConsent());
  EXPECT_EQ(model->check(), Check::working);
  model->sendConsent();
  EXPECT_TRUE(app::openUserSettings()->value(app::stored::kTranscriptionConsent.key).toBool());
  ASSERT_EQ(recognized_.size(), 2u);
  EXPECT_EQ(recognized_[0], recognized_[1]);
  EXPECT_EQ(recorder_->starts, 1);
  answer(VoiceCheckResult{"sent", "en-US", 2.0});
  EXPECT_EQ(model->check(), Check::done);

  app::openUserSettings()->remove(app::stored::kTranscriptionConsent.name());
  model->startCheck();
  model->stopCheck();
  answer(SpeechFailure::make(SpeechFailure::Kind::needsConsent));
  model->declineConsent();
  EXPECT_EQ(model->check(), Check::idle);
  EXPECT_FALSE(model->askingConsent());
  EXPECT_FALSE(app::openUserSettings()->contains(app::stored::kTranscriptionConsent.key));
}

TEST_F(VoiceToTextSettingsModelTest, RecordingsGoToThePrivateTemporaryFolder) {
  VoiceToTextSettingsModel::Deps deps;
  auto recorder = std::make_unique<FakeRecorder>();
  deps.recorder = std::move(recorder);
  deps.after = [](int, std::function<void()>) {};
  deps.recognize = [](const QString&, std::function<void(Result<VoiceCheckResult>)>) {};
  VoiceToTextSettingsModel model(std::move(deps), nullptr);
  model.startCheck();
  ASSERT_TRUE(model.recording().has_value());
  const QString folder = media::privateTempFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(model.recording()->startsWith(folder + "/check-"))
      << model.recording()->toStdString();
  EXPECT_TRUE(model.recording()->endsWith(".ogg"));
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  QFile::remove(*model.recording());
}

TEST(VoiceToTextListEditsTest, MovesPlaceTheEntryBeforeTheTarget) {
  const QStringList list{"a", "b", "c", "d"};
  struct Case {
    int from;
    int to;
    QStringList result;
  };
  const Case cases[] = {
      {0, 2, {"b", "a", "c", "d"}},
      {0, 4, {"b", "c", "d", "a"}},
      {3, 0, {"d", "a", "b", "c"}},
      {1, 1, {"a", "b", "c", "d"}},
      {1, 2, {"a", "b", "c", "d"}},
      {2, 9, {"a", "b", "c", "d"}},
      // One place down and up, the last onto the end, and sources or targets
      // outside the list, which leave it as it is.
      {1, 3, {"a", "c", "b", "d"}},
      {2, 1, {"a", "c", "b", "d"}},
      {3, 4, {"a", "b", "c", "d"}},
      {-1, 0, {"a", "b", "c", "d"}},
      {4, 0, {"a", "b", "c", "d"}},
      {1, -1, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to);
    EXPECT_EQ(VoiceToTextSettingsModel::moved(list, c.from, c.to), c.result);
  }
  EXPECT_EQ(VoiceToTextSettingsModel::moved({}, 0, 0), QStringList());
  EXPECT_EQ(VoiceToTextSettingsModel::withoutIndex({"a"}, 0), QStringList());
}

}  // namespace
}  // namespace kandro::speech
