#include "app/profile/profile_view_model.h"

#include <QSignalSpy>

#include "app/profile/profile_view_model_fixture.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::pumpUntil;

class ProfileViewModelTest : public testing_support::ProfileViewModelFixture {};

TEST_F(ProfileViewModelTest, SaveFollowsTheDraftAndASavedProfileReachesThePeer) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  QSignalSpy closes(vm.get(), &ProfileViewModel::closeRequested);

  EXPECT_FALSE(vm->canSave());
  vm->fields()->setFieldValue("givenName", "Ann");
  EXPECT_TRUE(vm->canSave());
  vm->fields()->setFieldValue("givenName", "");
  EXPECT_FALSE(vm->canSave());  // back to the stored profile
  vm->fields()->setFieldValue("givenName", "Ann");
  vm->avatar()->applyCrop(pngPicture(90));
  EXPECT_EQ(vm->avatar()->initials(), "A");
  vm->save();
  EXPECT_TRUE(vm->isSaving());
  ASSERT_TRUE(pumpUntil([&] { return closes.count() == 1; }));
  EXPECT_FALSE(vm->hasSaveError());

  auto bob = attached("bob");
  bob->peers().ask("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().drafts().find("alice");
    return it != bob->peers().drafts().end() && it->second.avatar == pngPicture(90);
  }));
  EXPECT_EQ(bob->peers().drafts().at("alice").givenName.value, "Ann");
}

TEST_F(ProfileViewModelTest, NotConnectedNeverSavesNorAsks) {
  auto alice = attached("alice");
  const size_t asked = getsFor("alice", "alice");
  auto vm = screen(*alice, false);
  vm->fields()->setFieldValue("familyName", "Lee");
  EXPECT_FALSE(vm->canSave());
  EXPECT_EQ(getsFor("alice", "alice"), asked);
}

TEST_F(ProfileViewModelTest, AFailedSaveShowsItsTextUntilDismissed) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  service->core().controls().swallowNext("alice", "profile", 1);
  vm->fields()->setFieldValue("givenName", "Ann");
  vm->save();
  ASSERT_TRUE(waitForRequests("set", 1));
  clock.advance(60);
  ASSERT_TRUE(vm->hasSaveError());
  EXPECT_EQ(vm->saveError(), QString(kCouldNotReachText));
  EXPECT_FALSE(vm->isSaving());
  // The draft survives for another try; the alert's close clears the error.
  EXPECT_EQ(vm->fields()->fieldValue("givenName"), "Ann");
  EXPECT_TRUE(vm->canSave());
  vm->dismissError();
  EXPECT_FALSE(vm->hasSaveError());
  EXPECT_FALSE(alice->saving().saveError());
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
  other->saving().save(elsewhere);
  ASSERT_TRUE(pumpUntil([&] { return other->saving().savedCount() == 1; }));
  alice->refresh();
  ASSERT_TRUE(pumpUntil([&] { return vm->fields()->fieldValue("jobTitle") == "Pilot"; }));
  EXPECT_FALSE(vm->canSave());

  // With an edit in the draft, only the gallery follows the store.
  vm->fields()->setFieldValue("organization", "Acme");
  elsewhere = other->profile();
  elsewhere.jobTitle.value = "Captain";
  other->saving().save(elsewhere);
  ASSERT_TRUE(pumpUntil([&] { return other->saving().savedCount() == 2; }));
  alice->refresh();
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().jobTitle.value == "Captain"; }));
  EXPECT_EQ(vm->fields()->fieldValue("jobTitle"), "Pilot");
  EXPECT_EQ(vm->fields()->fieldValue("organization"), "Acme");
}

}  // namespace
}  // namespace kandro::profile
