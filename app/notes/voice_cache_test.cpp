#include "app/notes/voice_cache.h"

#include <thread>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/notes/notes_test_support.h"

namespace kandro::notes {
namespace {

class VoiceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    cache_ = dir_.filePath("cache/voice");
    ogg_ = dir_.filePath("note.ogg");
    ASSERT_TRUE(testing::recordNote(ogg_.toStdString(), testing::tone(440, 24000)));
  }
  QTemporaryDir dir_;
  QString cache_;
  QString ogg_;
};

TEST_F(VoiceCacheTest, DecodeKeepsExactlyTheRecordedSamplesAndItsLevels) {
  const auto decoded = decodeVoiceToPCM(ogg_, QStringLiteral("note-1"), cache_);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->cachePath, voiceCacheURL(QStringLiteral("note-1"), cache_));
  const auto samples = readVoiceCache(decoded->cachePath);
  ASSERT_TRUE(samples.has_value());
  EXPECT_EQ(samples->size(), 24000u);
  EXPECT_NEAR(testing::peakHz(*samples, 400, 480), 440, 2);
  // A steady tone: every slice near the loudest one.
  for (uint8_t level : decoded->levels) EXPECT_GT(level, 200);
  // The clear sound of a note is the owner's alone, its folder too.
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                         QFileDevice::WriteUser;
  EXPECT_EQ(QFile::permissions(decoded->cachePath), ownerOnly);
  EXPECT_EQ(QFile::permissions(cache_), ownerOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

TEST_F(VoiceCacheTest, PeerFileIdsNeverLeaveTheCacheFolder) {
  for (const char* id : {"../../x", "/etc/passwd", "a/b", "", "..", "note.ogg"}) {
    SCOPED_TRACE(id);
    const auto decoded = decodeVoiceToPCM(ogg_, QString::fromUtf8(id), cache_);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(QFileInfo(decoded->cachePath).absolutePath(), QDir(cache_).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(decoded->cachePath));
  }
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("x")));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("x.wav")));
  // Only the finished entries stay: no temporary name is left behind.
  EXPECT_EQ(QDir(cache_).entryList(QDir::Files).size(), 6);
}

TEST_F(VoiceCacheTest, OverlappingDecodesOfOneIdLeaveOneCompleteFile) {
  std::vector<std::optional<DecodedVoice>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back(
        [&r, this] { r = decodeVoiceToPCM(ogg_, QStringLiteral("same"), cache_); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->levels, results[0]->levels);
  }
  const auto samples = readVoiceCache(voiceCacheURL(QStringLiteral("same"), cache_));
  ASSERT_TRUE(samples.has_value());
  EXPECT_EQ(samples->size(), 24000u);
  EXPECT_EQ(QDir(cache_).entryList(QDir::Files).size(), 1);
}

// What an earlier run decoded, and a decode it left half written, go at the
// next start; files beside the folder stay.
TEST_F(VoiceCacheTest, RemovingTheCacheLeavesItsFolderEmptyAndNothingElseTouched) {
  ASSERT_TRUE(decodeVoiceToPCM(ogg_, QStringLiteral("note-1"), cache_));
  ASSERT_TRUE(decodeVoiceToPCM(ogg_, QStringLiteral("note-2"), cache_));
  QFile half(cache_ + QStringLiteral("/.half-written.wav.tmp"));
  ASSERT_TRUE(half.open(QIODevice::WriteOnly));
  half.write("RIFF");
  half.close();
  ASSERT_EQ(QDir(cache_).entryList(QDir::Files | QDir::Hidden).size(), 3);
  removeVoiceCache(cache_);
  EXPECT_TRUE(QDir(cache_).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(ogg_));
  // Played again, the note is decoded again.
  EXPECT_TRUE(decodeVoiceToPCM(ogg_, QStringLiteral("note-1"), cache_));
}

TEST_F(VoiceCacheTest, UnreadableSourcesAndCacheFilesGiveNothing) {
  QFile junk(dir_.filePath("junk.ogg"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("OggS but not really an Ogg Opus stream at all");
  junk.close();
  EXPECT_FALSE(decodeVoiceToPCM(dir_.filePath("missing.ogg"), QStringLiteral("m"), cache_));
  EXPECT_FALSE(decodeVoiceToPCM(junk.fileName(), QStringLiteral("j"), cache_));
  EXPECT_FALSE(readVoiceCache(junk.fileName()));
  EXPECT_FALSE(readVoiceCache(dir_.filePath("missing.wav")));

  // A cache file cut short is refused rather than read past its end.
  const auto decoded = decodeVoiceToPCM(ogg_, QStringLiteral("cut"), cache_);
  ASSERT_TRUE(decoded.has_value());
  QFile cut(decoded->cachePath);
  ASSERT_TRUE(cut.resize(1000));
  EXPECT_FALSE(readVoiceCache(decoded->cachePath));
}

}  // namespace
}  // namespace kandro::notes
