#include "app/people/profiles/profile_store.h"

#include <array>

#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::pumpUntil;
using json = nlohmann::json;

class ProfileStoreTest : public testing_support::ProfileStoreFixture {};

TEST_F(ProfileStoreTest, SavedProfileAndPictureReachAPeerAndItsDisk) {
  auto alice = attached("alice");

  std::vector<std::pair<bool, size_t>> savingSteps;  // isSaving, avatar uploads seen
  int saves = 0;
  QObject::connect(&alice->saving(), &ProfileSave::isSavingChanged, [&] {
    savingSteps.emplace_back(alice->saving().isSaving(), requests("avatar_put").size());
  });
  QObject::connect(&alice->saving(), &ProfileSave::savedCountChanged, [&] { ++saves; });

  const QByteArray picture = pngPicture();
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Ann";
  draft.familyName.value = "Lee";
  draft.avatar = picture;
  alice->saving().save(draft);
  EXPECT_TRUE(alice->saving().isSaving());
  ASSERT_TRUE(pumpUntil([&] { return alice->saving().savedCount() == 1; }));
  EXPECT_FALSE(alice->saving().saveError());
  // Saving until the picture's answer: the upload went out while saving.
  ASSERT_EQ(savingSteps.size(), 2u);
  EXPECT_EQ(savingSteps[0], std::make_pair(true, size_t{0}));
  EXPECT_EQ(savingSteps[1], std::make_pair(false, size_t{1}));
  EXPECT_EQ(saves, 1);
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().avatar == picture; }));
  EXPECT_EQ(alice->profile().fullName(), "Ann Lee");

  auto bob = attached("bob");
  bob->peers().ask("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().drafts().find("alice");
    return it != bob->peers().drafts().end() && it->second.avatar == picture;
  }));
  EXPECT_EQ(bob->peers().drafts().at("alice").fullName(), "Ann Lee");

  // After a restart the peer shows from disk and is not asked again.
  const size_t asked = getsFor("bob", "alice");
  bob.reset();
  auto again = makeStore();
  again->attach(connect("bob"), "bob");
  again->peers().ask("alice", false, false);
  ASSERT_TRUE(again->peers().drafts().count("alice"));
  EXPECT_EQ(again->peers().drafts().at("alice").avatar, picture);
  EXPECT_EQ(again->peers().drafts().at("alice").givenName.value, "Ann");
  // A later request on the same connection arrives after any earlier one.
  again->peers().ask("carol", true, true);
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "carol") == 1; }));
  EXPECT_EQ(getsFor("bob", "alice"), asked);

  // Removing the photo: the profile first, then the removal.
  draft = alice->profile();
  draft.avatar.reset();
  draft.avatarColor.reset();
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->saving().savedCount() == 2; }));
  std::vector<std::string> ops;
  for (const auto& r : requests()) {
    if (r.user == "alice") ops.push_back(r.body.value("op", ""));
  }
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[ops.size() - 2], "set");
  EXPECT_EQ(ops.back(), "avatar_delete");
  ASSERT_TRUE(pumpUntil([&] { return !alice->profile().avatar; }));
}

TEST_F(ProfileStoreTest, OwnCacheFromDiskAndItsDamagedForms) {
  const QByteArray picture = pngPicture();
  const json view = {{"username", "alice"},
                     {"rev", 4},
                     {"fields", {{"given_name", {{"value", "Ann"}, {"public", true}}}}},
                     {"avatar", {{"kind", "photo"}, {"rev", 2}, {"public", true}}}};
  struct Case {
    const char* name;
    json cache;
    bool shown;
  };
  const std::array cases{
      Case{"whole", {{"view", view}, {"avatarRev", 2}}, true},
      Case{"no avatarRev", {{"view", view}}, false},
      Case{"negative avatarRev", {{"view", view}, {"avatarRev", -1}}, false},
      Case{"view without rev", {{"view", {{"username", "alice"}}}, {"avatarRev", 2}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore();
    const QString dir = store->cacheDirectory() + "/" + userFileName("alice");
    writeFileAtomically(dir + ".json", QByteArray::fromStdString(c.cache.dump()));
    writeFileAtomically(dir + ".avatar", picture);
    store->loadCache("alice");
    if (c.shown) {
      EXPECT_EQ(store->profile().givenName.value, "Ann");
      EXPECT_EQ(store->profile().avatar, picture);
    } else {
      EXPECT_EQ(store->profile(), ProfileDraft());
    }
  }

  // A second load of the same user reads nothing; signing the user out
  // removes the files and clears the store.
  auto store = makeStore();
  const QString dir = store->cacheDirectory() + "/" + userFileName("alice");
  writeFileAtomically(dir + ".json", QByteArray::fromStdString(cases[0].cache.dump()));
  store->loadCache("alice");
  writeFileAtomically(dir + ".json", QByteArray("{}"));
  store->loadCache("alice");
  EXPECT_EQ(store->profile().givenName.value, "Ann");
  store->setRoom("room", store->profile());
  store->removeCaches("alice");
  EXPECT_FALSE(readFileBytes(dir + ".json") || readFileBytes(dir + ".avatar"));
  EXPECT_EQ(store->profile(), ProfileDraft());
  EXPECT_TRUE(store->userId().isEmpty());
  EXPECT_TRUE(store->rooms().empty());
}

TEST_F(ProfileStoreTest, PictureAnswerWithoutRequestIsOwnOnlyWhenItSaysSo) {
  auto alice = attached("alice");
  ProfileDraft draft = alice->profile();
  draft.avatar = pngPicture(1);
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().avatar == draft.avatar; }));

  std::vector<QByteArray> shown;
  QObject::connect(alice.get(), &ProfileStore::profileChanged,
                   [&] { shown.push_back(alice->profile().avatar.value_or(QByteArray())); });
  auto pictureAnswer = [](const char* user, const QByteArray& bytes) {
    return json{{"op", "avatar"},
                {"username", user},
                {"avatar_rev", 50},
                {"avatar", bytes.toBase64().toStdString()}}
        .dump();
  };
  const QByteArray other = pngPicture(2), own = pngPicture(3);
  service->core().sendRaw("alice", 40, pictureAnswer("bob", other));
  service->core().sendRaw("alice", 40, pictureAnswer("alice", own));
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().avatar == own; }));
  EXPECT_EQ(shown, std::vector<QByteArray>{own});
}

}  // namespace
}  // namespace kandro::profile
