#include "app/speech/transcription_center.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/app_notifications.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/speech/speech_audio.h"
#include "app/speech/speech_test_support.h"
#include "app/speech/transcription_preferences.h"

namespace kandro::speech {
namespace {

using testing::Gate;
using testing::ScriptedEngine;

constexpr int kWaitMs = 10000;

class TranscriptionCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const auto settings = app::openUserSettings();
    settings->remove(app::stored::kTranscriptionLanguages.name());
    settings->remove(app::stored::kTranscriptionChatLanguage.name());
    settings->remove(app::stored::kTranscriptionConsent.name());
    engine_ = std::make_shared<ScriptedEngine>();
    // A real voice note: the job decodes it before the engine sees it.
    notePath_ = dir_.filePath("note.ogg");
    ASSERT_TRUE(
        testing::recordVoiceNote(notePath_.toStdString(), std::vector<float>(48000 / 2, 0.1f)));
  }

  // Announcing to the test, or on `bus` when one is given.
  std::unique_ptr<TranscriptionCenter> makeCenter(QStringList languages = {"en-US"},
                                                  app::AppNotifications* bus = nullptr) {
    TranscriptionPreferences::storeLanguages(languages);
    TranscriptionCenter::Deps deps;
    deps.engine = engine_;
    deps.preferredLanguages = [] { return QStringList{"en-US"}; };
    deps.audioFolder = dir_.filePath("audio");
    deps.notices = bus;
    if (bus == nullptr) {
      deps.announcePlayed = [this](const MediaInfo& info) { announced_.push_back(info.fileId); };
    }
    auto center = std::make_unique<TranscriptionCenter>(std::move(deps));
    bool prepared = false;
    center->languages()->prepare([&prepared] { prepared = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return prepared; }, kWaitMs));
    return center;
  }

  MediaInfo note(const std::string& fileId, const QString& path = {}) const {
    MediaInfo info;
    info.fileId = fileId;
    info.type = "voice";
    info.localPath = (path.isEmpty() ? notePath_ : path).toStdString();
    return info;
  }

  static std::optional<Phase::Kind> kindOf(const TranscriptionCenter& c, const QString& id) {
    const auto p = c.phase(id);
    return p ? std::optional<Phase::Kind>(p->kind) : std::nullopt;
  }
  static bool settled(const TranscriptionCenter& c, const QString& id) {
    const auto k = kindOf(c, id);
    return k == Phase::Kind::done || k == Phase::Kind::failed;
  }

  QTemporaryDir dir_;
  std::shared_ptr<ScriptedEngine> engine_;
  QString notePath_;
  std::vector<std::string> announced_;
};

TEST_F(TranscriptionCenterTest, ATranscribedReceivedNoteIsAnnouncedOnTheCentresBus) {
  engine_->answers.emplace("en-US", Result<Recognized>(Recognized{"hello", 0.8}));
  app::AppNotifications bus;
  QSignalSpy played(&bus, &app::AppNotifications::mediaPlayed);
  auto center = makeCenter({"en-US"}, &bus);
  center->transcribe(note("heard"), "chat", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "heard"); }, kWaitMs));
  EXPECT_EQ(kindOf(*center, "heard"), Phase::Kind::done);
  ASSERT_EQ(played.count(), 1);
  EXPECT_EQ(played.at(0).at(0).toString(), "heard");
}

TEST_F(TranscriptionCenterTest, ANoteWithoutItsFileGetsNoPhase) {
  auto center = makeCenter();
  center->transcribe(note("gone", dir_.filePath("missing.ogg")), "chat", std::nullopt);
  EXPECT_FALSE(center->phase("gone").has_value());
  MediaInfo noPath = note("none");
  noPath.localPath.reset();
  center->transcribe(noPath, "chat", std::nullopt);
  EXPECT_FALSE(center->phase("none").has_value());
  QCoreApplication::processEvents();
  EXPECT_TRUE(engine_->calls().empty());
}

TEST_F(TranscriptionCenterTest, OutcomesEndInTheirPhases) {
  struct Case {
    const char* name;
    QStringList languages;
    std::optional<Result<Recognized>> answer;  // none: the engine has no answer (unsupported)
    Phase::Kind kind;
    const char* text;  // the transcript or the failure message
  };
  const Case cases[] = {
      {"text",
       {"en-US"},
       Result<Recognized>(Recognized{"hello world", 0.8}),
       Phase::Kind::done,
       "hello world"},
      {"spaces only count as text",
       {"en-US"},
       Result<Recognized>(Recognized{"   ", 0.1}),
       Phase::Kind::done,
       "   "},
      {"empty text",
       {"en-US"},
       Result<Recognized>(Recognized{"", 0}),
       Phase::Kind::failed,
       "No speech was recognized."},
      {"no languages", {}, std::nullopt, Phase::Kind::failed, "No speech was recognized."},
      {"not authorized",
       {"en-US"},
       Result<Recognized>(SpeechFailure::make(SpeechFailure::Kind::notAuthorized)),
       Phase::Kind::failed,
       "Allow speech recognition in Settings to turn messages into text."},
      {"unsupported",
       {"en-US"},
       std::nullopt,
       Phase::Kind::failed,
       "This language is not recognized on this device."},
      {"failed",
       {"en-US"},
       Result<Recognized>(SpeechFailure::make(SpeechFailure::Kind::failed, "engine broke")),
       Phase::Kind::failed,
       "The recording could not be recognized."},
      {"another error",
       {"en-US"},
       Result<Recognized>(errors::make("disk")),
       Phase::Kind::failed,
       "The recording could not be recognized."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->answers.clear();
    if (c.answer) engine_->answers.emplace("en-US", *c.answer);
    auto center = makeCenter(c.languages);
    const std::string id = "note-" + std::to_string(++n);
    center->transcribe(note(id), "chat", std::nullopt);
    EXPECT_EQ(kindOf(*center, QString::fromStdString(id)), Phase::Kind::recognizing);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settled(*center, QString::fromStdString(id)); }, kWaitMs));
    const Phase p = *center->phase(QString::fromStdString(id));
    EXPECT_EQ(p.kind, c.kind);
    // The note's clear sound was prepared for the engine and is gone again.
    EXPECT_FALSE(engine_->calls().empty());
    EXPECT_EQ(QDir(dir_.filePath("audio")).entryList(QDir::Files | QDir::Hidden), QStringList());
    const auto saved = loadTranscript("voice", QString::fromStdString(id));
    if (c.kind == Phase::Kind::done) {
      EXPECT_EQ(p.transcript, (Transcript{c.text, "en-US"}));
      EXPECT_EQ(saved, p.transcript);
      ASSERT_FALSE(announced_.empty());
      EXPECT_EQ(announced_.back(), id);
    } else {
      EXPECT_EQ(p.message, c.text);
      EXPECT_FALSE(saved.has_value());
    }
  }
}

TEST_F(TranscriptionCenterTest, ARunningJobTakesNoSecondRequestAndProgressShowsAsPercent) {
  Gate first;
  Gate second;
  engine_->stepsBeforeAnswer = {{0.421, &first}, {1.0, &second}};
  engine_->answers.emplace("en-US", Recognized{"hello", 0.5});
  auto center = makeCenter();
  center->transcribe(note("busy"), "chat", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return center->phase("busy") == Phase{Phase::Kind::downloading, 42, {}, {}};
      },
      kWaitMs));
  center->transcribe(note("busy"), "chat", std::nullopt);  // downloading: nothing
  // While the engine reads it, the clear sound is the owner's alone.
  ASSERT_EQ(engine_->calls().size(), 1u);
  EXPECT_EQ(QFile::permissions(QString::fromStdString(engine_->calls()[0].audio)),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                QFileDevice::WriteUser);
  first.open();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return center->phase("busy") == Phase{Phase::Kind::recognizing, 0, {}, {}};
      },
      kWaitMs));
  center->transcribe(note("busy"), "chat", std::nullopt);  // recognizing: nothing
  second.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "busy"); }, kWaitMs));
  EXPECT_EQ(kindOf(*center, "busy"), Phase::Kind::done);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(engine_->calls()[0].audio)));
  QTest::qWait(0);
  EXPECT_EQ(engine_->calls().size(), 1u);
}

// What an earlier run's job left in the folder (it ended with the run) is
// removed at start-up; other files there are not the speech's.
TEST_F(TranscriptionCenterTest, PreparedSoundLeftByAnEarlierRunIsRemoved) {
  const QString folder = dir_.filePath("audio");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString left = preparedAudioPath(folder, "note-1");
  ASSERT_TRUE(writeSpeechWav(left, std::vector<int16_t>(1600, 7)));
  for (const QString& name : {left + ".tmp", folder + "/3F2A.jpg"}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  removePreparedAudio(folder);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"3F2A.jpg"});
}

TEST_F(TranscriptionCenterTest, TheWinningLanguageIsTriedFirstInThatChatNextTime) {
  engine_->answers.emplace("de-DE", Recognized{"hallo", 0.3});
  engine_->answers.emplace("en-US", Recognized{"hello", 0.9});
  auto center = makeCenter({"de-DE", "en-US"});
  center->transcribe(note("one"), "peer-1", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "one"); }, kWaitMs));
  EXPECT_EQ(center->phase("one")->transcript, (Transcript{"hello", "en-US"}));
  EXPECT_EQ(TranscriptionPreferences::chatLanguage("peer-1"), QString("en-US"));

  center->transcribe(note("two"), "peer-1", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "two"); }, kWaitMs));
  center->transcribe(note("three"), "room-9", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "three"); }, kWaitMs));
  const auto calls = engine_->calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].language, "en-US");  // peer-1 remembers en-US
  EXPECT_EQ(calls[4].language, "de-DE");  // another chat keeps the list's order

  // A chosen language replaces a done transcript and keeps its folding.
  center->toggleFold("one");
  center->transcribe(note("one"), "peer-1", QString("de-DE"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return center->phase("one")->transcript.language == "de-DE"; },
                              kWaitMs));
  EXPECT_TRUE(center->isFolded("one"));
  EXPECT_EQ(TranscriptionPreferences::chatLanguage("peer-1"), QString("de-DE"));
}

TEST_F(TranscriptionCenterTest, ConsentHoldsTheRequestBackUntilGranted) {
  engine_->answers.emplace("en-US", SpeechFailure::make(SpeechFailure::Kind::needsConsent));
  auto center = makeCenter();
  center->transcribe(note("held"), "peer-1", QString("en-US"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return center->pending().has_value(); }, kWaitMs));
  EXPECT_FALSE(center->phase("held").has_value());
  EXPECT_EQ(center->pending()->info.fileId, "held");
  EXPECT_EQ(center->pending()->chat, "peer-1");
  EXPECT_EQ(center->pending()->language, QString("en-US"));
  EXPECT_FALSE(engine_->calls()[0].mayLeaveDevice);

  engine_->answers.erase("en-US");
  engine_->answers.emplace("en-US", Recognized{"sent away", 0.7});
  center->grantConsent();
  EXPECT_FALSE(center->pending().has_value());
  EXPECT_TRUE(app::openUserSettings()->value(app::stored::kTranscriptionConsent.key).toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "held"); }, kWaitMs));
  EXPECT_EQ(center->phase("held")->transcript.text, "sent away");
  ASSERT_EQ(engine_->calls().size(), 2u);
  EXPECT_TRUE(engine_->calls()[1].mayLeaveDevice);
}

TEST_F(TranscriptionCenterTest, SavedTranscriptsAreRestoredOnlyForIdleNotes) {
  saveTranscript({"from disk", "en-US"}, "voice", "saved");
  auto center = makeCenter();
  bool done = false;
  center->restore(note("saved"), [&done] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
  EXPECT_EQ(center->phase("saved")->transcript.text, "from disk");

  // A note that started recognizing meanwhile is not overwritten.
  Gate hold;
  engine_->stepsBeforeAnswer = {{1.0, &hold}};
  engine_->answers.emplace("en-US", Recognized{"fresh", 0.5});
  saveTranscript({"old", "en-US"}, "voice", "racing");
  done = false;
  center->restore(note("racing"), [&done] { done = true; });
  center->transcribe(note("racing"), "chat", std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
  EXPECT_EQ(kindOf(*center, "racing"), Phase::Kind::recognizing);
  hold.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*center, "racing"); }, kWaitMs));
  EXPECT_EQ(center->phase("racing")->transcript.text, "fresh");
}

TEST_F(TranscriptionCenterTest, TheVoiceCheckReportsItsFailuresAndCleansUp) {
  struct Case {
    const char* name;
    QString path;
    QStringList languages;
    SpeechFailure failure;
  };
  const QString junk = dir_.filePath("junk.ogg");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a voice note");
  }
  const Case cases[] = {
      {"unreadable", junk, {"en-US"}, SpeechFailure(SpeechFailure::Kind::failed, "unreadable")},
      {"no languages", notePath_, {}, SpeechFailure(SpeechFailure::Kind::unsupported, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto center = makeCenter(c.languages);
    std::optional<Result<VoiceCheckResult>> got;
    center->checkVoice(c.path, [&got](Result<VoiceCheckResult> r) { got = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
    const SpeechFailure* f = speechFailureOf(got->error());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(*f, c.failure);
    EXPECT_TRUE(engine_->calls().empty());
    EXPECT_TRUE(QDir(dir_.filePath("audio")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(c.path));
  }

  engine_->answers.emplace("en-US", Recognized{"checked", 0.5});
  auto center = makeCenter({"en-US"});
  std::optional<Result<VoiceCheckResult>> got;
  center->checkVoice(notePath_, [&got](Result<VoiceCheckResult> r) { got = std::move(r); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
  ASSERT_TRUE(got->ok());
  EXPECT_EQ((*got)->text, "checked");
  EXPECT_EQ((*got)->language, "en-US");
  EXPECT_GE((*got)->seconds, 0.0);
  EXPECT_TRUE(QDir(dir_.filePath("audio")).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(center->phase("checked").has_value());
}

}  // namespace
}  // namespace kandro::speech
