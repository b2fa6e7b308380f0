#include "app/profile/profile_view_model.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/media_test_support.h"
#include "app/people/profiles/avatar_edits.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;

class ProfileViewModelTest : public ProfileServiceFixture {
 protected:
  std::unique_ptr<ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    attachAndWait(*store, user);
    return store;
  }

  std::unique_ptr<ProfileViewModel> screen(ProfileStore& store, bool connected) {
    auto vm = std::make_unique<ProfileViewModel>();
    vm->setKandroId(QString::fromStdString(store.userId().toStdString()));
    vm->setStore(&store);
    vm->setProperty("connected", connected);
    vm->setFilePicker(&picker);
    vm->appeared();
    return vm;
  }

  media::testing::AnsweringPicker picker;
};

TEST_F(ProfileViewModelTest, SaveFollowsTheDraftAndASavedProfileReachesThePeer) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  QSignalSpy closes(vm.get(), &ProfileViewModel::closeRequested);

  EXPECT_FALSE(vm->canSave());
  vm->setFieldValue("givenName", "Ann");
  EXPECT_TRUE(vm->canSave());
  vm->setFieldValue("givenName", "");
  EXPECT_FALSE(vm->canSave());  // back to the stored profile
  vm->setFieldValue("givenName", "Ann");
  vm->applyCrop(pngPicture(90));
  EXPECT_EQ(vm->initials(), "A");
  vm->save();
  EXPECT_TRUE(vm->isSaving());
  ASSERT_TRUE(pumpUntil([&] { return closes.count() == 1; }));
  EXPECT_FALSE(vm->hasSaveError());

  auto bob = attached("bob");
  bob->askPeer("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().find("alice");
    return it != bob->peers().end() && it->second.avatar == pngPicture(90);
  }));
  EXPECT_EQ(bob->peers().at("alice").givenName.value, "Ann");
}

TEST_F(ProfileViewModelTest, NotConnectedNeverSavesNorAsks) {
  auto alice = attached("alice");
  const size_t asked = getsFor("alice", "alice");
  auto vm = screen(*alice, false);
  vm->setFieldValue("familyName", "Lee");
  EXPECT_FALSE(vm->canSave());
  EXPECT_EQ(getsFor("alice", "alice"), asked);
}

TEST_F(ProfileViewModelTest, AFailedSaveShowsItsTextUntilDismissed) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  service->core().controls().swallowNext("alice", "profile", 1);
  vm->setFieldValue("givenName", "Ann");
  vm->save();
  ASSERT_TRUE(waitForRequests("set", 1));
  clock.advance(60);
  ASSERT_TRUE(vm->hasSaveError());
  EXPECT_EQ(vm->saveError(), QString(kCouldNotReachText));
  EXPECT_FALSE(vm->isSaving());
  // The draft survives for another try; the alert's close clears the error.
  EXPECT_EQ(vm->fieldValue("givenName"), "Ann");
  EXPECT_TRUE(vm->canSave());
  vm->dismissError();
  EXPECT_FALSE(vm->hasSaveError());
  EXPECT_FALSE(alice->saveError());
}

TEST_F(ProfileViewModelTest, StoredChangesReplaceAnUntouchedDraftOnly) {
  auto alice = attached("alice");
  // The same user saving from another device, with caches of its own.
  QTemporaryDir otherData, otherCaches;
  auto other = std::make_unique<ProfileStore>(
      clock, ProfileStore::Folders{otherData.path(), otherCaches.path()});
  attachAndWait(*other, "alice");
  auto vm = screen(*alice, true);

  ProfileDraft elsewhere = other->profile();
  elsewhere.jobTitle.value = "Pilot";
  other->save(elsewhere);
  ASSERT_TRUE(pumpUntil([&] { return other->savedCount() == 1; }));
  alice->refresh();
  ASSERT_TRUE(pumpUntil([&] { return vm->fieldValue("jobTitle") == "Pilot"; }));
  EXPECT_FALSE(vm->canSave());

  // With an edit in the draft, only the gallery follows the store.
  vm->setFieldValue("organization", "Acme");
  elsewhere = other->profile();
  elsewhere.jobTitle.value = "Captain";
  other->save(elsewhere);
  ASSERT_TRUE(pumpUntil([&] { return other->savedCount() == 2; }));
  alice->refresh();
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().jobTitle.value == "Captain"; }));
  EXPECT_EQ(vm->fieldValue("jobTitle"), "Pilot");
  EXPECT_EQ(vm->fieldValue("organization"), "Acme");
}

TEST_F(ProfileViewModelTest, FormEditsAreCleanedAndPhonesFollowTheirIndex) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  vm->setFieldValue("givenName", QString::fromUtf8("An\u200Bn\u0007"));
  EXPECT_EQ(vm->fieldValue("givenName"), "Ann");
  vm->addPhone();
  EXPECT_EQ(vm->phoneVisibility(0), 2);
  vm->setPhoneValue(0, "+1 (555) abc 12");
  EXPECT_EQ(vm->phoneValue(0), "+1 (555)  12");
  vm->addPhone();
  vm->setPhoneValue(1, "2");
  vm->setPhoneVisibility(1, 1);
  vm->removePhone(0);
  ASSERT_EQ(vm->phoneCount(), 1);
  EXPECT_EQ(vm->phoneValue(0), "2");
  EXPECT_EQ(vm->phoneVisibility(0), 1);
  for (int i = 1; i < 10; ++i) vm->addPhone();
  EXPECT_FALSE(vm->canAddPhone());
  vm->setFieldVisibility("notes", 0);
  EXPECT_EQ(vm->fieldVisibility("notes"), 0);
  EXPECT_EQ(vm->email(), QString::fromUtf8("\u2014"));
}

TEST_F(ProfileViewModelTest, PickedPicturesCropOrBecomeTheAvatar) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  QSignalSpy crops(vm.get(), &ProfileViewModel::cropRequested);

  // A still picture goes to the crop sheet as a private copy; the draft waits.
  QImage big(3000, 1500, QImage::Format_RGB32);
  big.fill(Qt::darkGreen);
  picker.answer = {media::testing::writeHomeFile("picked", "wide.jpg",
                                                 media::testing::encodedPicture(big, "jpeg"))};
  vm->chooseFromGallery();
  EXPECT_TRUE(vm->encoding());
  ASSERT_TRUE(pumpUntil([&] { return crops.count() == 1; }));
  EXPECT_FALSE(vm->encoding());
  EXPECT_FALSE(vm->hasAvatar());
  const QString copy = crops.at(0).at(0).toUrl().toLocalFile();
  EXPECT_EQ(QImage(copy).size(), QSize(2048, 1024));
  EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).permissions() & 0077, 0);

  // An animated one is fitted and replaces colour and emoji.
  vm->applyEmoji(QString::fromUtf8("\U0001F431"), "#30D158");
  vm->usePickedFile(QUrl::fromLocalFile(
      media::testing::writeHomeFile("picked", "moving.png", media::testing::gif(100))));
  ASSERT_TRUE(pumpUntil([&] { return !vm->encoding(); }));
  EXPECT_TRUE(vm->avatar().startsWith("GIF89a"));
  EXPECT_TRUE(vm->avatarColor().isEmpty());
  EXPECT_FALSE(vm->hasAvatarEmoji());
  EXPECT_EQ(crops.count(), 1);

  // Broken files change nothing.
  const QByteArray before = vm->avatar();
  picker.answer = {media::testing::writeHomeFile("picked", "broken.png", "not a picture")};
  vm->chooseFromGallery();
  ASSERT_TRUE(pumpUntil([&] { return !vm->encoding(); }));
  EXPECT_EQ(vm->avatar(), before);
  EXPECT_EQ(crops.count(), 1);
}

TEST_F(ProfileViewModelTest, EmojiAndColourMenuEdits) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  // Only one emoji is taken.
  vm->applyEmoji("ab", "#30D158");
  EXPECT_FALSE(vm->hasAvatar());
  vm->applyEmoji(QString::fromUtf8("\U0001F431"), "#30D158");
  EXPECT_TRUE(vm->hasAvatar());
  EXPECT_EQ(vm->avatarEmoji(), QString::fromUtf8("\U0001F431"));
  vm->setAvatarVisibility(1);
  vm->removeAvatar();
  EXPECT_FALSE(vm->hasAvatar());
  EXPECT_EQ(vm->avatarVisibility(), 1);
  EXPECT_EQ(vm->emojiFieldText(QString::fromUtf8("x\U0001F431")), QString::fromUtf8("\U0001F431"));
  EXPECT_EQ(vm->firstLetter("zed"), "Z");
}

}  // namespace
}  // namespace kandro::profile
