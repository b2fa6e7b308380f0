#include "app/chat/detail/post_cropping.h"

#include <array>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include "app/chat/detail/message_edit.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat {
namespace {

using media::PostDraftFile;

QString writeFile(const QString& path, const QByteArray& bytes = "bytes") {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

QString writePicture(const QString& path, QSize size) {
  QImage picture(size, QImage::Format_ARGB32);
  picture.fill(QColor(20, 120, 220, 128));
  EXPECT_TRUE(picture.save(path, "PNG"));
  return path;
}

PostDraftFile entry(const QString& url, std::optional<QString> original = std::nullopt) {
  PostDraftFile f;
  f.id = QUuid::createUuid();
  f.url = url;
  f.original = std::move(original);
  f.kept = QStringLiteral("file-7");
  f.thumb = QByteArray("thumb");
  f.spoiler = true;
  f.asGIF = true;
  f.sticker = true;
  return f;
}

// Files in and outside the private temporary folder, removed at the end.
class CropFiles : public ::testing::Test {
 protected:
  QString temp(const char* what) {
    const QString path = media::newPrivateTempPath(QStringLiteral("jpg"));
    made_.push_back(path);
    return writeFile(path, what);
  }
  QString own(const char* name) { return writeFile(home_.filePath(name), name); }
  void TearDown() override {
    for (const QString& p : made_) QFile::remove(p);
  }

  QTemporaryDir home_;
  std::vector<QString> made_;
};

TEST_F(CropFiles, ConfirmedCropsReplaceTheEntryAndDeleteOnlySupersededOutputs) {
  const QString copy = temp("copy"), earlier = temp("earlier"), fresh = temp("fresh");
  const QString user = own("user.jpg"), userCrop = own("crop.jpg");
  struct Case {
    const char* what;
    PostDraftFile old;
    std::optional<QString> result;
    QString url;
    std::optional<QString> original;
    std::vector<QString> deleted;
  };
  const std::array cases{
      Case{"a first crop keeps the picked file as the source", entry(copy), fresh, fresh, copy, {}},
      Case{"no crop on an uncropped entry", entry(copy), std::nullopt, copy, std::nullopt, {}},
      Case{"a new crop of a cropped entry", entry(earlier, copy), fresh, fresh, copy, {earlier}},
      Case{"back to the source", entry(earlier, copy), std::nullopt, copy, std::nullopt, {earlier}},
      Case{"an earlier output outside the temporary folder stays",
           entry(userCrop, user),
           fresh,
           fresh,
           user,
           {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& p : {copy, earlier, fresh}) writeFile(p);
    const PostDraftFile before = entry(user), after = entry(copy);
    std::vector<PostDraftFile> files{before, c.old, after};

    ASSERT_TRUE(applyCrop(files, c.old.id, c.result));

    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], before);
    EXPECT_EQ(files[2], after);
    const PostDraftFile& got = files[1];
    EXPECT_NE(got.id, c.old.id);
    EXPECT_FALSE(got.id.isNull());
    EXPECT_EQ(got.url, c.url);
    EXPECT_EQ(got.original, c.original);
    EXPECT_FALSE(got.isVideo);
    EXPECT_EQ(got.kept, c.old.kept);
    EXPECT_EQ(got.thumb, c.old.thumb);
    EXPECT_FALSE(got.spoiler || got.asGIF || got.sticker);
    for (const QString& p : {copy, earlier, fresh, user, userCrop}) {
      const bool gone = std::find(c.deleted.begin(), c.deleted.end(), p) != c.deleted.end();
      EXPECT_EQ(QFile::exists(p), !gone) << p.toStdString();
    }
  }
}

TEST_F(CropFiles, AResultForARemovedEntryChangesNothingAndIsDeleted) {
  const QString copy = temp("copy"), fresh = temp("fresh");
  const std::vector<PostDraftFile> kept{entry(copy)};
  std::vector<PostDraftFile> files = kept;
  EXPECT_FALSE(applyCrop(files, QUuid::createUuid(), fresh));
  EXPECT_EQ(files, kept);
  EXPECT_FALSE(QFile::exists(fresh));
  EXPECT_TRUE(QFile::exists(copy));
  // "No crop" for a removed entry has no file to drop.
  EXPECT_FALSE(applyCrop(files, QUuid::createUuid(), std::nullopt));
  EXPECT_EQ(files, kept);
}

TEST(CropSource, CropsStartFromTheFirstSourceAndNeverFromVideos) {
  PostDraftFile video = entry("/v.mp4");
  video.isVideo = true;
  EXPECT_EQ(cropSource(video), std::nullopt);
  EXPECT_EQ(cropSource(entry("/a.jpg")), QString("/a.jpg"));
  EXPECT_EQ(cropSource(entry("/crop.jpg", QString("/a.jpg"))), QString("/a.jpg"));
}

class PostCroppingFlow : public CropFiles {
 protected:
  // Every load started so far has finished and reported back.
  void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  PostCropping flow;
};

TEST_F(PostCroppingFlow, RequestsPresentThePreparedSourceOrNothing) {
  const QString big = writePicture(home_.filePath("big.png"), {3000, 1000});
  const QString small = writePicture(home_.filePath("small.png"), {400, 300});
  const QString crop = writePicture(home_.filePath("crop.png"), {100, 100});
  const QString text = writeFile(home_.filePath("notes.jpg"), "no picture");
  PostDraftFile video = entry(big);
  video.isVideo = true;
  struct Case {
    const char* what;
    PostDraftFile request;
    QSize shown;  // empty: no screen
  };
  const std::array cases{
      Case{"a large picture, bounded", entry(big), {2048, 683}},
      Case{"a cropped entry shows its source", entry(crop, small), {400, 300}},
      Case{"a video", video, {}},
      Case{"a file that is no picture", entry(text), {}},
      Case{"an unreadable source does not fall back to the crop",
           entry(crop, home_.filePath("gone")),
           {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flow.cancelCrop();
    flow.request(draftFileToVariant(c.request));
    settle();
    EXPECT_EQ(flow.presenting(), !c.shown.isEmpty());
    if (c.shown.isEmpty()) continue;
    EXPECT_EQ(flow.targetId(), c.request.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(flow.image().size(), c.shown);
    // Half-transparent blue on white.
    const QColor px = flow.image().pixelColor(5, 5);
    EXPECT_EQ(px.alpha(), 255);
    EXPECT_GT(px.red(), 100);
  }
}

TEST_F(PostCroppingFlow, DoneStoresTheCropAndCancelLeavesEverything) {
  const QString copy = temp("copy"), earlier = temp("earlier"), fresh = temp("fresh");
  writePicture(copy, {300, 200});
  const PostDraftFile cropped = entry(earlier, copy);
  QVariantMap other = draftFileToVariant(entry(own("other.jpg")));
  other["spoiler"] = true;
  flow.setFiles({other, draftFileToVariant(cropped)});
  QSignalSpy edited(&flow, &PostCropping::filesEdited);

  flow.request(draftFileToVariant(cropped));
  settle();
  ASSERT_TRUE(flow.presenting());
  flow.cancelCrop();
  EXPECT_FALSE(flow.presenting());
  EXPECT_EQ(edited.count(), 0);
  EXPECT_TRUE(QFile::exists(earlier) && QFile::exists(copy) && QFile::exists(fresh));

  flow.request(draftFileToVariant(cropped));
  settle();
  flow.applyCropResult(fresh, flow.targetId());
  EXPECT_FALSE(flow.presenting());
  ASSERT_EQ(edited.count(), 1);
  const QVariantList list = edited[0][0].toList();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toMap(), other);
  const auto files = draftFilesFromVariant(list);
  EXPECT_EQ(files[1].url, fresh);
  EXPECT_EQ(files[1].original, copy);
  EXPECT_EQ(flow.files(), edited[0][0].toList());
  EXPECT_FALSE(QFile::exists(earlier));
}

}  // namespace
}  // namespace kandro::chat
