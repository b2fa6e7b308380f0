// The edit sheet's rules over real draft copies in a private temporary
// folder: when Save is allowed, what it hands back, the attachment limit,
// and which files an edit deletes.
#include "app/chat/detail/edit_sheet_model.h"

#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "app/chat/detail/message_edit.h"
#include "app/chat/detail/post_cropping.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat {
namespace {

using media::PostDraftFile;
using store::TextEntity;
using text::RichTextValue;

class EditSheetModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = dir_.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  }
  void TearDown() override {
    if (runtimeBefore_.isEmpty()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
    }
  }

  // A file the user could pick, outside the app's folders.
  QString pickable(const QString& name) {
    QDir().mkpath(dir_.path() + "/pick");
    QFile f(dir_.path() + "/pick/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture");
    return f.fileName();
  }

  // A published attachment: its media file stays where it is.
  PostDraftFile kept(const QString& fileId) {
    PostDraftFile f;
    f.id = QUuid::createUuid();
    f.url = pickable(fileId + ".jpg");
    f.kept = fileId;
    return f;
  }

  static QVariantMap message(RichTextValue value, bool captionOf = false,
                             std::optional<std::vector<PostDraftFile>> files = std::nullopt) {
    return editingMessageToVariant(
        EditingMessage{store::Uuid::random(), std::move(value), captionOf, std::move(files)});
  }

  QTemporaryDir dir_;
  QByteArray runtimeBefore_;
};

TEST_F(EditSheetModelTest, TitleAndSaveFollowTheKindOfEdit) {
  const std::vector<TextEntity> bold{{"bold", 0, 5, std::nullopt}};
  struct Case {
    const char* name;
    bool captionOf;
    bool post;
    int postFiles;
    RichTextValue edited;
    const char* title;
    bool canSave;
  };
  const std::array<Case, 9> cases{{
      {"unchanged", false, false, 0, {"hello", {}}, "Edit Message", false},
      {"spaces and a line break at the ends",
       false,
       false,
       0,
       {" hello\n", {}},
       "Edit Message",
       false},
      {"new words", false, false, 0, {"hello you", {}}, "Edit Message", true},
      {"bold only", false, false, 0, {"hello", bold}, "Edit Message", true},
      {"a text emptied", false, false, 0, {"  ", {}}, "Edit Message", false},
      {"a caption emptied", true, false, 0, {"", {}}, "Edit Caption", true},
      {"a caption of a post is still a caption",
       true,
       true,
       1,
       {"hello!", {}},
       "Edit Caption",
       true},
      {"a post emptied with a file left", false, true, 1, {"", {}}, "Edit Post", true},
      {"a post emptied without files", false, true, 0, {"", {}}, "Edit Post", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::vector<PostDraftFile>> files;
    if (c.post) {
      files.emplace();
      for (int i = 0; i < c.postFiles; ++i) files->push_back(kept("f" + QString::number(i)));
    }
    EditSheetModel model;
    model.setMessage(message({"hello", {}}, c.captionOf, files));
    EXPECT_EQ(model.title(), c.title);
    EXPECT_FALSE(model.canSave());
    model.setValue(c.edited);
    EXPECT_EQ(model.canSave(), c.canSave);
  }
}

TEST_F(EditSheetModelTest, SaveHandsBackTheTrimmedTextOnceAndFilesOnlyWhenChanged) {
  EditSheetModel model;
  const QVariantMap m = message({"hello", {}});
  model.setMessage(m);
  QSignalSpy saves(&model, &EditSheetModel::saveRequested);
  model.setValue({"  hello world\n", {{"bold", 2, 5, std::nullopt}}});
  model.save();
  model.save();
  ASSERT_EQ(saves.size(), 1);
  EXPECT_EQ(saves[0][0].toString(), m.value("id").toString());
  EXPECT_EQ(saves[0][1].toString(), "hello world");
  EXPECT_EQ(text::entitiesFromVariant(saves[0][2].toList()),
            (std::vector<TextEntity>{{"bold", 0, 5, std::nullopt}}));
  EXPECT_FALSE(saves[0][4].toBool());
  EXPECT_TRUE(model.saved());

  // A post with its files as they were: no files either.
  EditSheetModel post;
  post.setMessage(message({"hello", {}}, false, std::vector<PostDraftFile>{kept("f0")}));
  QSignalSpy postSaves(&post, &EditSheetModel::saveRequested);
  post.setValue({"hello again", {}});
  post.save();
  ASSERT_EQ(postSaves.size(), 1);
  EXPECT_FALSE(postSaves[0][4].toBool());
  EXPECT_TRUE(postSaves[0][3].toList().isEmpty());
}

TEST_F(EditSheetModelTest, TenAttachmentsAtMostAndOnlyPostsAttach) {
  std::vector<PostDraftFile> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(kept("f" + QString::number(i)));
  EditSheetModel model;
  model.setMessage(message({"hello", {}}, false, ten));
  EXPECT_FALSE(model.attachAllowed());
  model.addFiles({pickable("a.jpg")});
  EXPECT_EQ(model.fileCount(), 10);

  model.remove(ten[3].id.toString());
  EXPECT_EQ(model.fileCount(), 9);
  EXPECT_TRUE(model.attachAllowed());
  EXPECT_TRUE(QFile::exists(ten[3].url)) << "a published file is never deleted";
  media::testing::AnsweringPicker picker;
  picker.answer = {pickable("a.jpg"), pickable("b.jpg"), pickable("c.jpg")};
  model.setFilePicker(&picker);
  model.attach();
  EXPECT_EQ(picker.shown, 1);
  ASSERT_EQ(model.fileCount(), 10);
  const PostDraftFile& added = model.draftFiles().back();
  EXPECT_FALSE(added.kept.has_value());
  EXPECT_TRUE(added.url.startsWith(media::privateTempFolder())) << added.url.toStdString();
  EXPECT_FALSE(model.attachAllowed());

  // A text message and a caption take no files.
  for (bool caption : {false, true}) {
    EditSheetModel plain;
    plain.setMessage(message({"hello", {}}, caption));
    EXPECT_FALSE(plain.attachAllowed());
    plain.addFiles({pickable("d.jpg")});
    EXPECT_EQ(plain.fileCount(), 0);
  }
}

TEST_F(EditSheetModelTest, TilesShowThePictureOrThePreviewThePostCameWith) {
  PostDraftFile onDisk = kept("f0");
  PostDraftFile notFetched = kept("f1");
  notFetched.url = dir_.path() + "/Media/photo/f1";
  notFetched.thumb = QByteArray("\xff\xd8\xff", 3);
  PostDraftFile bare = kept("f2");
  bare.url = dir_.path() + "/Media/photo/f2";
  EditSheetModel model;
  model.setMessage(
      message({"hello", {}}, false, std::vector<PostDraftFile>{onDisk, notFetched, bare}));
  const QVariantList tiles = model.files();
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_EQ(tiles[0].toMap().value("preview").toString(),
            QUrl::fromLocalFile(onDisk.url).toString());
  EXPECT_EQ(tiles[1].toMap().value("preview").toString(), "data:image/jpeg;base64,/9j/");
  EXPECT_EQ(tiles[2].toMap().value("preview").toString(), "");
  // Only a picture on this device can be cropped.
  EXPECT_TRUE(tiles[0].toMap().value("canCrop").toBool());
  EXPECT_FALSE(tiles[1].toMap().value("canCrop").toBool());
  EXPECT_FALSE(tiles[2].toMap().value("canCrop").toBool());
}

TEST_F(EditSheetModelTest, ACroppedPictureTakesItsPlaceAndGoesWhenTheEditIsDropped) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    const std::vector<PostDraftFile> published{kept("f0"), kept("f1")};
    EditSheetModel model;
    model.setMessage(message({"hello", {}}, false, published));
    // The crop sheet's answer for the second picture.
    std::vector<PostDraftFile> files = model.draftFiles();
    QDir().mkpath(media::privateTempFolder());
    QFile crop(media::privateTempFolder() + "/post-crop-1.jpg");
    ASSERT_TRUE(crop.open(QIODevice::WriteOnly));
    crop.write("square");
    crop.close();
    ASSERT_TRUE(applyCrop(files, published[1].id, crop.fileName()));
    model.replaceFiles(draftFilesToVariant(files));

    ASSERT_EQ(model.fileCount(), 2);
    const PostDraftFile& cropped = model.draftFiles()[1];
    EXPECT_EQ(model.draftFiles()[0], published[0]);
    EXPECT_NE(cropped.id, published[1].id);
    EXPECT_EQ(cropped.url, crop.fileName());
    EXPECT_EQ(cropped.original, published[1].url);
    EXPECT_EQ(cropped.kept, published[1].kept);
    EXPECT_TRUE(model.canSave()) << "the crop alone is a change";

    QSignalSpy saves(&model, &EditSheetModel::saveRequested);
    if (save) model.save();
    model.discardUnsavedFiles();
    EXPECT_EQ(QFile::exists(crop.fileName()), save);
    EXPECT_TRUE(QFile::exists(published[1].url)) << "the published picture stays";
    if (!save) continue;
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves[0][4].toBool());
    EXPECT_EQ(draftFilesFromVariant(saves[0][3].toList()), model.draftFiles());
  }
}

TEST_F(EditSheetModelTest, AFileAddedAndRemovedLeavesNothingToSaveAndNoCopy) {
  EditSheetModel model;
  model.setMessage(message({"hello", {}}, false, std::vector<PostDraftFile>{kept("f0")}));
  model.addFiles({pickable("a.jpg")});
  ASSERT_EQ(model.fileCount(), 2);
  EXPECT_TRUE(model.canSave());
  const PostDraftFile added = model.draftFiles().back();
  ASSERT_TRUE(QFile::exists(added.url));
  model.remove(added.id.toString());
  EXPECT_FALSE(QFile::exists(added.url));
  EXPECT_FALSE(model.canSave());
}

TEST_F(EditSheetModelTest, ClosingWithoutSavingDeletesOnlyTheFilesMadeForTheEdit) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    const PostDraftFile published = kept("f0");
    EditSheetModel model;
    model.setMessage(message({"hello", {}}, false, std::vector<PostDraftFile>{published}));
    model.addFiles({pickable("a.jpg")});
    ASSERT_EQ(model.fileCount(), 2);
    const QString copy = model.draftFiles().back().url;
    if (save) model.save();
    model.discardUnsavedFiles();
    EXPECT_EQ(QFile::exists(copy), save);
    EXPECT_TRUE(QFile::exists(published.url));
  }
}

}  // namespace
}  // namespace kandro::chat
