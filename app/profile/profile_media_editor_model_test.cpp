#include "app/profile/profile_media_editor_model.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>

#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/media_test_support.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;

class ProfileMediaEditorModelTest : public ProfileServiceFixture {
 protected:
  void SetUp() override {
    ProfileServiceFixture::SetUp();
    store = makeStore();
    attachAndWait(*store, "alice");
    editor = std::make_unique<ProfileMediaEditorModel>();
    tester = std::make_unique<QAbstractItemModelTester>(
        editor.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    editor->setProperty("kandroId", "alice");
    editor->setStore(store.get());
    editor->setLimit(10);
    editor->setFilePicker(&picker);
  }

  // A small picture of its own colour, written into the home folder.
  QString photo(int shade, const char* name) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(shade, 100, 200));
    return media::testing::writeHomeFile("picked", name,
                                         media::testing::encodedPicture(image, "png"));
  }

  QStringList ids() const {
    QStringList out;
    for (const auto& item : editor->items()) out << QString::fromStdString(item.id);
    return out;
  }

  std::unique_ptr<ProfileStore> store;
  std::unique_ptr<ProfileMediaEditorModel> editor;
  std::unique_ptr<QAbstractItemModelTester> tester;
  media::testing::AnsweringPicker picker;
};

TEST_F(ProfileMediaEditorModelTest, PhotosAreAddedInOrderAndReordered) {
  ASSERT_TRUE(pumpUntil([&] { return store->media().isSupported(); }));
  EXPECT_EQ(editor->counter(), "0/10");
  EXPECT_EQ(editor->pickerLimit(), 10);

  picker.answer = {photo(10, "a.png"), photo(20, "b.png"), photo(30, "c.png")};
  editor->chooseFromGallery();
  EXPECT_TRUE(picker.seen.multiple);
  ASSERT_TRUE(pumpUntil([&] { return editor->count() == 3 && !editor->changing(); }));
  EXPECT_EQ(editor->counter(), "3/10");
  EXPECT_EQ(editor->pickerLimit(), 7);
  EXPECT_FALSE(editor->hasError());
  EXPECT_EQ(editor->rowCount(), 3);

  // Dragging the first item two slots right sends (b, c, a).
  const QStringList before = ids();
  editor->drop(0, 40);  // one slot: (b, a, c)
  ASSERT_TRUE(pumpUntil([&] { return ids() != before && !editor->changing(); }));
  EXPECT_EQ(ids(), (QStringList{before[1], before[0], before[2]}));
  editor->drop(2, 39);  // under half a slot: nothing sent
  EXPECT_FALSE(editor->changing());

  // The gallery's arithmetic answers with these items.
  const QStringList pages = editor->pages(true, {before[0]});
  EXPECT_EQ(pages, (QStringList{"avatar", before[1], before[2]}));
  EXPECT_EQ(editor->stepped(pages, "avatar", -1), before[2]);
  EXPECT_EQ(editor->shift(1, 0, 80), -80);
}

TEST_F(ProfileMediaEditorModelTest, AnUnusablePictureIsLeftOutAndReported) {
  ASSERT_TRUE(pumpUntil([&] { return store->media().isSupported(); }));
  editor->addLibraryFiles({photo(10, "a.png"),
                           media::testing::writeHomeFile("picked", "x.png", "not a picture"),
                           photo(30, "c.png")});
  EXPECT_TRUE(editor->encoding());
  EXPECT_FALSE(editor->canAdd());
  ASSERT_TRUE(pumpUntil([&] { return editor->count() == 2 && !editor->changing(); }));
  EXPECT_TRUE(editor->hasError());
  EXPECT_EQ(editor->error(), QString(kPictureUnusableText));
  editor->dismissError();
  EXPECT_FALSE(editor->hasError());

  // A GIF file from the panel goes in as a GIF.
  editor->addGalleryFile(QUrl::fromLocalFile(
      media::testing::writeHomeFile("picked", "loop.gif", media::testing::gif(80))));
  ASSERT_TRUE(pumpUntil([&] { return editor->count() == 3 && !editor->changing(); }));
  EXPECT_EQ(editor->items().back().kind, "gif");

  // Deleting goes to the service; the item leaves with the new profile.
  const QString gone = QString::fromStdString(editor->items().front().id);
  editor->deleteItem(gone);
  ASSERT_TRUE(pumpUntil([&] { return editor->count() == 2 && !editor->changing(); }));
  EXPECT_FALSE(ids().contains(gone));
}

TEST_F(ProfileMediaEditorModelTest, TheLimitClosesTheMenu) {
  editor->setLimit(2);
  EXPECT_TRUE(editor->canAdd());
  editor->setLimit(0);  // back to the contact sync's value
  EXPECT_EQ(editor->limit(), 10);
  editor->setLimit(1);
  picker.answer = {photo(10, "a.png")};
  editor->chooseFromGallery();
  ASSERT_TRUE(pumpUntil([&] { return editor->count() == 1 && !editor->changing(); }));
  EXPECT_FALSE(editor->canAdd());
  EXPECT_EQ(editor->pickerLimit(), 1);
  const int shown = picker.shown;
  editor->chooseFromGallery();
  EXPECT_EQ(picker.shown, shown);
}

}  // namespace
}  // namespace kandro::profile
