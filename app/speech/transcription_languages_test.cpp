#include "app/speech/transcription_languages.h"

#include <gtest/gtest.h>
#include <QTest>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/speech/speech_test_support.h"
#include "app/speech/transcription_preferences.h"

namespace kandro::speech {
namespace {

using testing::Gate;
using testing::ScriptedEngine;

constexpr int kWaitMs = 10000;

class TranscriptionLanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::openUserSettings()->remove(app::stored::kTranscriptionLanguages.name());
    engine_ = std::make_shared<ScriptedEngine>();
  }
  void TearDown() override {
    worker_.waitForDone();
    languages_.reset();
  }

  // The languages over the stored `stored`, prepared.
  TranscriptionLanguages* makeLanguages(QStringList stored) {
    TranscriptionPreferences::storeLanguages(stored);
    languages_ = std::make_unique<TranscriptionLanguages>(
        engine_, [] { return QStringList{"en-US"}; }, worker_);
    bool prepared = false;
    languages_->prepare([&prepared] { prepared = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return prepared; }, kWaitMs));
    return languages_.get();
  }

  std::shared_ptr<ScriptedEngine> engine_;
  SpeechWorker worker_;
  std::unique_ptr<TranscriptionLanguages> languages_;
};

TEST_F(TranscriptionLanguagesTest, PrepareAsksTheEngineOnce) {
  engine_->locales = {"en-US", "de-DE", "en-GB"};
  auto* languages = makeLanguages({});
  bool again = false;
  languages->prepare([&again] { again = true; });
  EXPECT_TRUE(again);
  EXPECT_EQ(engine_->supportedCalls(), 1);
  EXPECT_EQ(languages->supported(), (QStringList{"de-DE", "en-GB", "en-US"}));
  EXPECT_FALSE(languages->available());
}

TEST_F(TranscriptionLanguagesTest, LanguageListsAreStoredAsGivenAndRemovedOnesReleased) {
  auto* languages = makeLanguages({"en-US", "de-DE"});
  engine_->readinessOf["fr-FR"] = LanguageReadiness::needsDownload;
  languages->setList({"fr-FR", "en-US", "fr-FR"});
  EXPECT_TRUE(languages->available());
  ASSERT_TRUE(QTest::qWaitFor([&] { return languages->readiness().size() == 2; }, kWaitMs));
  EXPECT_EQ(engine_->released(), std::vector<std::string>{"de-DE"});
  EXPECT_EQ(languages->readiness().at("fr-FR"), LanguageReadiness::needsDownload);
  EXPECT_EQ(TranscriptionPreferences::languages({}, {}), (QStringList{"fr-FR", "en-US", "fr-FR"}));

  languages->setList({});
  EXPECT_FALSE(languages->available());
  ASSERT_TRUE(QTest::qWaitFor([&] { return languages->readiness().empty(); }, kWaitMs));
  EXPECT_EQ(engine_->released(), (std::vector<std::string>{"de-DE", "fr-FR", "en-US"}));
  EXPECT_EQ(TranscriptionPreferences::languages({"en-US"}, {"en-US"}), QStringList());
}

TEST_F(TranscriptionLanguagesTest, ADownloadRunsOnceAndLeavesWhenItFails) {
  Gate hold;
  engine_->downloadGate = &hold;
  engine_->downloadError = errors::make("no model");
  auto* languages = makeLanguages({"fr-FR"});
  languages->download("fr-FR");
  EXPECT_EQ(languages->downloads().at("fr-FR"), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return languages->downloads().at("fr-FR") == 50; }, kWaitMs));
  languages->download("fr-FR");
  hold.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return languages->downloads().empty(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return languages->readiness().count("fr-FR") == 1; }, kWaitMs));
  EXPECT_EQ(engine_->downloads(), std::vector<std::string>{"fr-FR"});
}

}  // namespace
}  // namespace kandro::speech
