// The pocketsphinx engine and the audio preparation over real recordings:
// spoken sentences recorded through the app's voice recorder into Ogg Opus
// notes and muxed into MP4 video notes.
#include "app/speech/pocket_sphinx_speech_engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/video_test_support.h"
#include "app/platform/app_paths.h"
#include "app/speech/speech_audio.h"
#include "app/speech/speech_test_support.h"
#include "app/speech/transcription_center.h"
#include "app/speech/transcription_preferences.h"

namespace kandro::speech {
namespace {

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    std::string clean;
    for (char c : w) {
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
        clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (!clean.empty()) words.push_back(clean);
  }
  return words;
}

// Word error rate: word-level edit distance over the reference's length.
double wordErrorRate(const std::string& reference, const std::string& hypothesis) {
  const auto r = wordsOf(reference);
  const auto h = wordsOf(hypothesis);
  std::vector<size_t> row(h.size() + 1);
  for (size_t j = 0; j <= h.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= r.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= h.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (r[i - 1] == h[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return r.empty() ? 0.0 : static_cast<double>(row[h.size()]) / static_cast<double>(r.size());
}

struct Sentence {
  const char* stem;
  const char* words;
};
constexpr std::array kSentences = {
    Sentence{"sentence_1", "Please call me back when you get home tonight."},
    Sentence{"sentence_2", "The weather is nice today and we are going to the park."},
    Sentence{"sentence_3", "I will send you the report tomorrow morning."},
};

bool writeVideoNote(const QString& path, const std::vector<float>& sound) {
  media::testing::TestVideo video;
  video.size = {64, 64};
  video.seconds = static_cast<double>(sound.size()) / 48000.0;
  video.withAudio = true;
  video.sound = sound;
  return media::testing::writeTestVideo(path, video);
}

TEST(SpeechAudioTest, NotesDecodeTo16kMonoAndJunkToNothing) {
  QTemporaryDir dir;
  const std::vector<float> sound = testing::spoken("sentence_1");
  ASSERT_GT(sound.size(), 48000u);
  const QString voice = dir.filePath("voice.ogg");
  const QString video = dir.filePath("video.mp4");
  ASSERT_TRUE(testing::recordVoiceNote(voice.toStdString(), sound));
  ASSERT_TRUE(writeVideoNote(video, sound));
  const auto expected = static_cast<double>(sound.size()) / 3.0;
  for (const auto& [path, type] : {std::pair{voice, "voice"}, std::pair{video, "video_note"}}) {
    SCOPED_TRACE(type);
    const auto prepared = prepareAudio(path, type, "note/../../x", dir.filePath("out"));
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(QFileInfo(*prepared).absolutePath(), QDir(dir.filePath("out")).absolutePath());
    const auto samples = readSpeechWav(*prepared);
    ASSERT_TRUE(samples.has_value());
    // Within 50 ms of the recording (codec padding and frame rounding).
    EXPECT_NEAR(static_cast<double>(samples->size()), expected, 800.0);
    const auto loudest =
        std::max_element(samples->begin(), samples->end(),
                         [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 3000);
  }
  QFile junk(dir.filePath("junk"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("neither ogg nor mp4");
  junk.close();
  EXPECT_FALSE(prepareAudio(junk.fileName(), "voice", "j", dir.filePath("out")).has_value());
  EXPECT_FALSE(prepareAudio(junk.fileName(), "video_note", "j", dir.filePath("out")).has_value());
  EXPECT_FALSE(prepareAudio(dir.filePath("missing"), "voice", "m", dir.filePath("out")));
}

TEST(PocketSphinxSpeechEngineTest, AnEmptyModelFolderNeedsADownloadThatFailsAtOnce) {
  QTemporaryDir empty;
  auto engine = std::make_shared<PocketSphinxSpeechEngine>(empty.path().toStdString());
  EXPECT_EQ(engine->supportedLocales(), std::vector<std::string>{"en-US"});
  EXPECT_EQ(engine->readiness("en-US"), LanguageReadiness::needsDownload);
  EXPECT_FALSE(engine->languageLimit().has_value());
  EXPECT_TRUE(engine->triesLanguagesFreely());
  int progressCalls = 0;
  const Status s = engine->download("en-US", [&progressCalls](double) { ++progressCalls; });
  EXPECT_EQ(s.message(), "speech model for en-US is not installed (package pocketsphinx-en-us)");
  EXPECT_EQ(progressCalls, 0);

  PocketSphinxSpeechEngine installed;
  EXPECT_EQ(installed.readiness("en-US"), LanguageReadiness::ready);
  EXPECT_EQ(installed.readiness("de-DE"), LanguageReadiness::needsDownload);
  EXPECT_TRUE(installed.download("en-US", [&progressCalls](double) { ++progressCalls; }).ok());
  EXPECT_EQ(progressCalls, 0);

  // Through the centre: the language leaves the downloads with no message.
  TranscriptionPreferences::storeLanguages({"en-US"});
  TranscriptionCenter center({engine, [] { return QStringList{"en-US"}; }, {}, {}});
  bool ready = false;
  center.languages()->prepare(
      [&] { center.languages()->refreshReadiness([&ready] { ready = true; }); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 10000));
  EXPECT_EQ(center.languages()->readiness().at("en-US"), LanguageReadiness::needsDownload);
  center.languages()->download("en-US");
  EXPECT_EQ(center.languages()->downloads().count("en-US"), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return center.languages()->downloads().empty(); }, 10000));
  QTest::qWait(0);
  EXPECT_EQ(center.languages()->readiness().at("en-US"), LanguageReadiness::needsDownload);
}

TEST(PocketSphinxSpeechEngineTest, SpokenVoiceAndVideoNotesAreTranscribed) {
  QTemporaryDir audio;
  TranscriptionPreferences::storeLanguages({"en-US"});
  auto engine = std::make_shared<PocketSphinxSpeechEngine>();
  TranscriptionCenter center({engine, [] { return QStringList{"en-US"}; }, audio.path(), {}});
  bool prepared = false;
  center.languages()->prepare([&prepared] { prepared = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared; }, 10000));
  ASSERT_TRUE(center.languages()->available());

  int n = 0;
  for (const Sentence& s : kSentences) {
    const std::vector<float> sound = testing::spoken(s.stem);
    ASSERT_FALSE(sound.empty()) << s.stem;
    for (const char* type : {"voice", "video_note"}) {
      SCOPED_TRACE(std::string(s.stem) + " " + type);
      const QString fileId = QString("spoken-%1").arg(++n);
      const QString ext = QString(type) == "voice" ? ".ogg" : ".mp4";
      const QString path = media::mediaDirectory(type) + "/" + fileId + ext;
      ASSERT_TRUE(QString(type) == "voice" ? testing::recordVoiceNote(path.toStdString(), sound)
                                           : writeVideoNote(path, sound));
      MediaInfo info;
      info.fileId = fileId.toStdString();
      info.type = type;
      info.localPath = path.toStdString();
      center.transcribe(info, "peer-1", std::nullopt);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            const auto p = center.phase(fileId);
            return p && p->kind != Phase::Kind::recognizing;
          },
          120000));
      const Phase p = *center.phase(fileId);
      ASSERT_EQ(p.kind, Phase::Kind::done) << p.message.toStdString();
      EXPECT_FALSE(p.transcript.text.trimmed().isEmpty());
      EXPECT_EQ(p.transcript.language, "en-US");
      EXPECT_EQ(loadTranscript(type, fileId), p.transcript);

      // The job kept no clear copy of the note's sound. The confidence of
      // the same audio, prepared again, straight from the engine.
      EXPECT_FALSE(QFile::exists(preparedAudioPath(audio.path(), fileId)));
      const auto prepared = prepareAudio(path, type, fileId, audio.path());
      ASSERT_TRUE(prepared.has_value());
      const Result<Recognized> again =
          engine->recognize(prepared->toStdString(), "en-US", false, {});
      QFile::remove(*prepared);
      ASSERT_TRUE(again.ok()) << again.error().message();
      EXPECT_GE(again->confidence, 0.0);
      EXPECT_LE(again->confidence, 1.0);
      const double wer = wordErrorRate(s.words, p.transcript.text.toStdString());
      std::cout << "[ speech ] " << type << " \"" << s.words << "\" -> \""
                << p.transcript.text.toStdString() << "\" confidence " << again->confidence
                << " WER " << wer << "\n";
      ::testing::Test::RecordProperty(std::string(s.stem) + "_" + type + "_wer",
                                      std::to_string(wer));
    }
  }
}

TEST(PocketSphinxSpeechEngineTest, SilenceAndBadFilesAreNoText) {
  PocketSphinxSpeechEngine engine;
  const Result<Recognized> quiet = engine.recognizeSamples(std::vector<int16_t>(16000, 0));
  ASSERT_TRUE(quiet.ok()) << quiet.error().message();
  EXPECT_EQ(quiet->confidence == 0.0, quiet->text.empty());
  const Result<Recognized> missing = engine.recognize("/nonexistent.wav", "en-US", false, {});
  ASSERT_FALSE(missing.ok());
  ASSERT_NE(speechFailureOf(missing.error()), nullptr);
  EXPECT_EQ(speechFailureOf(missing.error())->kind(), SpeechFailure::Kind::failed);
  const Result<Recognized> german = engine.recognize("/nonexistent.wav", "de-DE", false, {});
  ASSERT_FALSE(german.ok());
  EXPECT_EQ(speechFailureOf(german.error())->text(),
            "speech model for de-DE is not installed (package pocketsphinx-en-us)");
}

}  // namespace
}  // namespace kandro::speech
