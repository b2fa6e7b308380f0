// Draft entries from picked files, and bytes saved into temporary files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::media {
namespace {

QString writeFile(const QString& name, const QByteArray& bytes) {
  return testing::writeHomeFile("picked", name, bytes);
}

using testing::readWholeFile;

TEST(DraftFiles, CopiesWithinTheLimitInOrder) {
  const QString missing = QDir::homePath() + "/picked/gone.jpg";
  const QString photo = writeFile("photo.JPG", "jpeg bytes");
  const QString movie = writeFile("clip.mov", "movie bytes");
  const QString bare = writeFile("noextension", "bytes");

  const std::vector<PostDraftFile> two = draftFiles({missing, photo, movie}, 2);
  ASSERT_EQ(two.size(), 1u) << "the failed copy still counts against the limit";
  EXPECT_EQ(readWholeFile(two[0].url), "jpeg bytes");
  EXPECT_TRUE(two[0].url.startsWith(privateTempFolder() + "/"));
  EXPECT_EQ(QFileInfo(two[0].url).suffix(), "JPG");
  EXPECT_FALSE(two[0].isVideo);
  EXPECT_FALSE(two[0].id.isNull());
  EXPECT_FALSE(two[0].original || two[0].kept || two[0].thumb || two[0].spoiler || two[0].asGIF ||
               two[0].sticker);

  const std::vector<PostDraftFile> all = draftFiles({photo, movie, bare}, kDraftAttachmentLimit);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[0].isVideo);
  EXPECT_TRUE(all[1].isVideo);
  EXPECT_EQ(QFileInfo(all[2].url).suffix(), "png");
  EXPECT_FALSE(all[2].isVideo);
  EXPECT_NE(all[0].id, all[1].id);

  EXPECT_TRUE(draftFiles({photo}, 0).empty());
  EXPECT_TRUE(draftFiles({photo}, -3).empty());

  PostDraftFile spoilered = all[0];
  spoilered.spoiler = true;
  EXPECT_NE(spoilered, all[0]);
  PostDraftFile kept = all[0];
  kept.kept = "file-1";
  EXPECT_TRUE(kept.isKept());
  kept.original = photo;
  EXPECT_FALSE(kept.isKept()) << "a reworked attachment is new content";
}

TEST(SaveTempFile, FreshNamesInThePrivateFolder) {
  const std::optional<QString> first = saveTempFile("abc", "picked.heic");
  const std::optional<QString> second = saveTempFile("xyz", "picked.heic");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second) << "a second item of the same name does not replace the first";
  EXPECT_EQ(readWholeFile(*first), "abc");
  EXPECT_EQ(readWholeFile(*second), "xyz");
  EXPECT_EQ(QFileInfo(*first).suffix(), "heic");
  EXPECT_EQ(QFileInfo(*first).absolutePath(), privateTempFolder());

  // A name from outside never picks the place.
  const std::optional<QString> climbing = saveTempFile("x", "../../../etc/evil.png");
  ASSERT_TRUE(climbing.has_value());
  EXPECT_EQ(QFileInfo(*climbing).absolutePath(), privateTempFolder());
  EXPECT_EQ(QFileInfo(*climbing).suffix(), "png");
  const std::optional<QString> odd = saveTempFile("x", "name.p/ng");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(QFileInfo(*odd).suffix(), "");
}

TEST(SaveTempFile, FailedWriteGivesNothing) {
  // The private folder made unusable: a file stands where it should be.
  const QString folder = privateTempFolder();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(saveTempFile("abc", "a.png").has_value());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Failed to save temp file: ", 0), 0u) << printed;
  QFile::remove(folder);
  EXPECT_FALSE(privateTempFolder().isEmpty()) << "the folder is made again once the way is clear";
}

}  // namespace
}  // namespace kandro::media
