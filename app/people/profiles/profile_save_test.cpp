#include "app/people/profiles/profile_save.h"

#include "app/people/profiles/profile_store.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::pumpUntil;
using json = nlohmann::json;

class ProfileSaveTest : public testing_support::ProfileStoreFixture {};

TEST_F(ProfileSaveTest, UnansweredSaveWatchdogResendAndLateAnswer) {
  auto alice = attached("alice");
  const QString couldNotReach = kCouldNotReachText;

  // No answer within 60 s.
  service->core().controls().swallowNext("alice", "profile", 1);
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Ann";
  alice->saving().save(draft);
  ASSERT_TRUE(waitForRequests("set", 1));
  clock.advance(59);
  EXPECT_TRUE(alice->saving().isSaving());
  clock.advance(1);
  EXPECT_FALSE(alice->saving().isSaving());
  EXPECT_EQ(alice->saving().saveError(), couldNotReach);
  EXPECT_TRUE(lines.contains("profile: save got no answer in 60 s, given up"));

  // The answer that comes late changes nothing of the save.
  const std::string lateId = requests("set").back().body.value("req_id", "");
  int changes = 0;
  QObject::connect(alice.get(), &ProfileStore::profileChanged, [&] { ++changes; });
  json late = {
      {"op", "result"}, {"req_id", lateId}, {"profile", {{"username", "alice"}, {"rev", 99}}}};
  ASSERT_EQ(service->core().sendRaw("alice", 40, late.dump()), 1u);
  ASSERT_TRUE(pumpUntil([&] { return changes > 0; }));
  EXPECT_EQ(alice->saving().savedCount(), 0);
  EXPECT_EQ(alice->saving().saveError(), couldNotReach);

  // A reconnect 30 s in sends the step once more with a fresh 60 s; a second
  // reconnect gives the save up.
  alice->saving().setSaveError(std::nullopt);
  service->core().controls().swallowNext("alice", "profile", 2);
  alice->saving().save(draft);
  ASSERT_TRUE(waitForRequests("set", 2));
  clock.advance(30);
  alice->attach(connect("alice"), "alice");
  ASSERT_TRUE(waitForRequests("set", 3));
  EXPECT_TRUE(lines.contains("profile: save sent again over the new connection"));
  clock.advance(59);
  EXPECT_TRUE(alice->saving().isSaving());
  alice->attach(connect("alice"), "alice");
  EXPECT_FALSE(alice->saving().isSaving());
  EXPECT_EQ(alice->saving().saveError(), couldNotReach);
  EXPECT_TRUE(lines.contains("profile: save lost with the connection, given up"));
  EXPECT_EQ(requests("set").size(), 3u);
  EXPECT_EQ(alice->saving().savedCount(), 0);
}

TEST_F(ProfileSaveTest, ServiceErrorEndsTheSaveBeforeThePicture) {
  auto alice = attached("alice");
  ProfileDraft draft = alice->profile();
  draft.givenName.value = std::string(2000, 'x');  // over the service's limit
  draft.avatar = pngPicture();
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return !alice->saving().isSaving(); }));
  EXPECT_EQ(alice->saving().saveError(), "Given Name: too_long.");
  EXPECT_EQ(requests("avatar_put").size(), 0u);
  EXPECT_EQ(alice->saving().savedCount(), 0);
}

TEST_F(ProfileSaveTest, SaveIsNotCarriedOverToAnotherUser) {
  auto store = attached("alice");
  service->core().controls().swallowNext("alice", "profile", 1);
  ProfileDraft draft = store->profile();
  draft.givenName.value = "Ann";
  store->saving().save(draft);
  ASSERT_TRUE(waitForRequests("set", 1));
  store->attach(connect("bob"), "bob");
  EXPECT_FALSE(store->saving().isSaving());
  EXPECT_EQ(store->saving().saveError(), QString(kCouldNotReachText));
  // Bob's own profile is asked for after the save was dealt with.
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "") == 1; }));
  for (const auto& r : requests("set")) EXPECT_EQ(r.user, "alice");
}

}  // namespace
}  // namespace kandro::profile
