// "Choose from Gallery" in a group's edit sheet: the picture file the user
// picks becomes the sheet's picture, as it will be sent; a cancelled dialog
// or a file that cannot be read leaves the picture as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/groups/group_edit_model.h"
#include "app/media/files/answering_file_picker.h"

namespace kandro::groups {
namespace {

TEST(GroupEditPicture, APictureChosenFromTheGalleryBecomesTheSheetsPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.path() + "/lake.png";
  const QByteArray bytes("\x89PNG\r\n\x1a\nlake", 12);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  struct Case {
    const char* name;
    QStringList answer;
    bool picture;
  };
  const Case cases[] = {
      {"a picture picked", {path}, true},
      {"the dialog cancelled", {}, false},
      {"a file that is gone", {dir.path() + "/gone.png"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GroupEditModel edit;
    edit.chooseColor("#34C759");
    media::testing::AnsweringPicker picker;
    picker.answer = c.answer;
    edit.setFilePicker(&picker);
    edit.chooseFromGallery();
    EXPECT_EQ(picker.shown, 1);
    EXPECT_EQ(picker.seen.title, QString("Choose from Gallery"));
    EXPECT_FALSE(picker.seen.multiple);
    EXPECT_EQ(edit.hasPicture(), c.picture);
    // A picture takes the colour's place; without one the colour stays.
    EXPECT_EQ(edit.pictureColor(), c.picture ? QString() : QString("#34C759"));
  }
}

}  // namespace
}  // namespace kandro::groups
