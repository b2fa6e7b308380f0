#include "app/profile/profile_avatar_editor.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include "app/media/prep/media_test_support.h"
#include "app/profile/profile_view_model_fixture.h"

namespace kandro::profile {
namespace {

using testing_support::pumpUntil;

class ProfileAvatarEditorTest : public testing_support::ProfileViewModelFixture {};

TEST_F(ProfileAvatarEditorTest, PickedPicturesCropOrBecomeTheAvatar) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  QSignalSpy crops(vm->avatar(), &ProfileAvatarEditor::cropRequested);

  // A still picture goes to the crop sheet as a private copy; the draft waits.
  QImage big(3000, 1500, QImage::Format_RGB32);
  big.fill(Qt::darkGreen);
  picker.answer = {media::testing::writeHomeFile("picked", "wide.jpg",
                                                 media::testing::encodedPicture(big, "jpeg"))};
  vm->avatar()->chooseFromGallery();
  EXPECT_TRUE(vm->avatar()->encoding());
  ASSERT_TRUE(pumpUntil([&] { return crops.count() == 1; }));
  EXPECT_FALSE(vm->avatar()->encoding());
  EXPECT_FALSE(vm->avatar()->hasAvatar());
  const QString copy = crops.at(0).at(0).toUrl().toLocalFile();
  EXPECT_EQ(QImage(copy).size(), QSize(2048, 1024));
  EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).permissions() & 0077, 0);

  // An animated one is fitted and replaces colour and emoji.
  vm->avatar()->applyEmoji(QString::fromUtf8("\U0001F431"), "#30D158");
  vm->avatar()->usePickedFile(QUrl::fromLocalFile(
      media::testing::writeHomeFile("picked", "moving.png", media::testing::gif(100))));
  ASSERT_TRUE(pumpUntil([&] { return !vm->avatar()->encoding(); }));
  EXPECT_TRUE(vm->avatar()->avatar().startsWith("GIF89a"));
  EXPECT_TRUE(vm->avatar()->avatarColor().isEmpty());
  EXPECT_FALSE(vm->avatar()->hasAvatarEmoji());
  EXPECT_EQ(crops.count(), 1);

  // Broken files change nothing.
  const QByteArray before = vm->avatar()->avatar();
  picker.answer = {media::testing::writeHomeFile("picked", "broken.png", "not a picture")};
  vm->avatar()->chooseFromGallery();
  ASSERT_TRUE(pumpUntil([&] { return !vm->avatar()->encoding(); }));
  EXPECT_EQ(vm->avatar()->avatar(), before);
  EXPECT_EQ(crops.count(), 1);
}

TEST_F(ProfileAvatarEditorTest, EmojiAndColourMenuEdits) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  // Only one emoji is taken.
  vm->avatar()->applyEmoji("ab", "#30D158");
  EXPECT_FALSE(vm->avatar()->hasAvatar());
  vm->avatar()->applyEmoji(QString::fromUtf8("\U0001F431"), "#30D158");
  EXPECT_TRUE(vm->avatar()->hasAvatar());
  EXPECT_EQ(vm->avatar()->avatarEmoji(), QString::fromUtf8("\U0001F431"));
  vm->avatar()->setAvatarVisibility(1);
  vm->avatar()->removeAvatar();
  EXPECT_FALSE(vm->avatar()->hasAvatar());
  EXPECT_EQ(vm->avatar()->avatarVisibility(), 1);
  EXPECT_EQ(vm->avatar()->emojiFieldText(QString::fromUtf8("x\U0001F431")),
            QString::fromUtf8("\U0001F431"));
  EXPECT_EQ(vm->avatar()->firstLetter("zed"), "Z");
}

}  // namespace
}  // namespace kandro::profile
