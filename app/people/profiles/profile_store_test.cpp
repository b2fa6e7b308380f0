#include "app/people/profiles/profile_store.h"

#include <array>

#include <QStringList>

#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_test_support.h"
#include "app/store/chat.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;
using json = nlohmann::json;

class ProfileStoreTest : public ProfileServiceFixture {
 protected:
  // A store of `user` attached to a new client, with its own profile in.
  std::unique_ptr<ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    store->log = [this](const QString& line) { lines << line; };
    attachAndWait(*store, user);
    return store;
  }

  QStringList lines;
};

TEST_F(ProfileStoreTest, SavedProfileAndPictureReachAPeerAndItsDisk) {
  auto alice = attached("alice");

  std::vector<std::pair<bool, size_t>> savingSteps;  // isSaving, avatar uploads seen
  int saves = 0;
  QObject::connect(alice.get(), &ProfileStore::isSavingChanged, [&] {
    savingSteps.emplace_back(alice->isSaving(), requests("avatar_put").size());
  });
  QObject::connect(alice.get(), &ProfileStore::savedCountChanged, [&] { ++saves; });

  const QByteArray picture = pngPicture();
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Ann";
  draft.familyName.value = "Lee";
  draft.avatar = picture;
  alice->save(draft);
  EXPECT_TRUE(alice->isSaving());
  ASSERT_TRUE(pumpUntil([&] { return alice->savedCount() == 1; }));
  EXPECT_FALSE(alice->saveError());
  // Saving until the picture's answer: the upload went out while saving.
  ASSERT_EQ(savingSteps.size(), 2u);
  EXPECT_EQ(savingSteps[0], std::make_pair(true, size_t{0}));
  EXPECT_EQ(savingSteps[1], std::make_pair(false, size_t{1}));
  EXPECT_EQ(saves, 1);
  ASSERT_TRUE(pumpUntil([&] { return alice->profile().avatar == picture; }));
  EXPECT_EQ(alice->profile().fullName(), "Ann Lee");

  auto bob = attached("bob");
  bob->askPeer("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().find("alice");
    return it != bob->peers().end() && it->second.avatar == picture;
  }));
  EXPECT_EQ(bob->peers().at("alice").fullName(), "Ann Lee");

  // After a restart the peer shows from disk and is not asked again.
  const size_t asked = getsFor("bob", "alice");
  bob.reset();
  auto again = makeStore();
  again->attach(connect("bob"), "bob");
  again->askPeer("alice", false, false);
  ASSERT_TRUE(again->peers().count("alice"));
  EXPECT_EQ(again->peers().at("alice").avatar, picture);
  EXPECT_EQ(again->peers().at("alice").givenName.value, "Ann");
  // A later request on the same connection arrives after any earlier one.
  again->askPeer("carol", true, true);
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "carol") == 1; }));
  EXPECT_EQ(getsFor("bob", "alice"), asked);

  // Removing the photo: the profile first, then the removal.
  draft = alice->profile();
  draft.avatar.reset();
  draft.avatarColor.reset();
  alice->save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->savedCount() == 2; }));
  std::vector<std::string> ops;
  for (const auto& r : requests()) {
    if (r.user == "alice") ops.push_back(r.body.value("op", ""));
  }
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[ops.size() - 2], "set");
  EXPECT_EQ(ops.back(), "avatar_delete");
  ASSERT_TRUE(pumpUntil([&] { return !alice->profile().avatar; }));
}

// A peer bob writes with changes her name and picture: bob's store has them
// within moments, without asking (his check of her is not due for twenty
// minutes), and keeps them on disk. When her account is deleted, he learns
// that just as soon.
TEST_F(ProfileStoreTest, APeersChangesAndDeletionArriveWithoutBeingAsked) {
  auto alice = attached("alice");
  auto bob = attached("bob");
  auto aliceClient = clients.front();
  ASSERT_TRUE(aliceClient->messages().sendTextMessage("bob", "hello", "m-1").has_value());
  bob->askPeer("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().count("alice") == 1; }));
  const size_t asked = getsFor("bob", "alice");

  const QByteArray picture = pngPicture(90);
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Alicia";
  draft.avatar = picture;
  alice->save(draft);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().find("alice");
    return it != bob->peers().end() && it->second.givenName.value == "Alicia" &&
           it->second.avatar == picture;
  }));
  EXPECT_EQ(getsFor("bob", "alice"), asked);
  // The next start shows her as she is now, from the disk.
  auto again = makeStore();
  again->loadCache("bob");
  again->askPeer("alice", false, false);
  ASSERT_EQ(again->peers().count("alice"), 1u);
  EXPECT_EQ(again->peers().at("alice").givenName.value, "Alicia");
  EXPECT_EQ(again->peers().at("alice").avatar, picture);

  ASSERT_TRUE(service->core().identity().addAccount("alice", "pw"));
  ASSERT_EQ(aliceClient->account().deleteAccount(1), 0);
  ASSERT_TRUE(pumpUntil([&] { return bob->isDeleted("alice"); }));
}

TEST_F(ProfileStoreTest, UnansweredSaveWatchdogResendAndLateAnswer) {
  auto alice = attached("alice");
  const QString couldNotReach = kCouldNotReachText;

  // No answer within 60 s.
  service->core().controls().swallowNext("alice", "profile", 1);
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Ann";
  alice->save(draft);
  ASSERT_TRUE(waitForRequests("set", 1));
  clock.advance(59);
  EXPECT_TRUE(alice->isSaving());
  clock.advance(1);
  EXPECT_FALSE(alice->isSaving());
  EXPECT_EQ(alice->saveError(), couldNotReach);
  EXPECT_TRUE(lines.contains("profile: save got no answer in 60 s, given up"));

  // The answer that comes late changes nothing of the save.
  const std::string lateId = requests("set").back().body.value("req_id", "");
  int changes = 0;
  QObject::connect(alice.get(), &ProfileStore::profileChanged, [&] { ++changes; });
  json late = {
      {"op", "result"}, {"req_id", lateId}, {"profile", {{"username", "alice"}, {"rev", 99}}}};
  ASSERT_EQ(service->core().sendRaw("alice", 40, late.dump()), 1u);
  ASSERT_TRUE(pumpUntil([&] { return changes > 0; }));
  EXPECT_EQ(alice->savedCount(), 0);
  EXPECT_EQ(alice->saveError(), couldNotReach);

  // A reconnect 30 s in sends the step once more with a fresh 60 s; a second
  // reconnect gives the save up.
  alice->setSaveError(std::nullopt);
  service->core().controls().swallowNext("alice", "profile", 2);
  alice->save(draft);
  ASSERT_TRUE(waitForRequests("set", 2));
  clock.advance(30);
  alice->attach(connect("alice"), "alice");
  ASSERT_TRUE(waitForRequests("set", 3));
  EXPECT_TRUE(lines.contains("profile: save sent again over the new connection"));
  clock.advance(59);
  EXPECT_TRUE(alice->isSaving());
  alice->attach(connect("alice"), "alice");
  EXPECT_FALSE(alice->isSaving());
  EXPECT_EQ(alice->saveError(), couldNotReach);
  EXPECT_TRUE(lines.contains("profile: save lost with the connection, given up"));
  EXPECT_EQ(requests("set").size(), 3u);
  EXPECT_EQ(alice->savedCount(), 0);
}

TEST_F(ProfileStoreTest, ServiceErrorEndsTheSaveBeforeThePicture) {
  auto alice = attached("alice");
  ProfileDraft draft = alice->profile();
  draft.givenName.value = std::string(2000, 'x');  // over the service's limit
  draft.avatar = pngPicture();
  alice->save(draft);
  ASSERT_TRUE(pumpUntil([&] { return !alice->isSaving(); }));
  EXPECT_EQ(alice->saveError(), "Given Name: too_long.");
  EXPECT_EQ(requests("avatar_put").size(), 0u);
  EXPECT_EQ(alice->savedCount(), 0);
}

TEST_F(ProfileStoreTest, SaveIsNotCarriedOverToAnotherUser) {
  auto store = attached("alice");
  service->core().controls().swallowNext("alice", "profile", 1);
  ProfileDraft draft = store->profile();
  draft.givenName.value = "Ann";
  store->save(draft);
  ASSERT_TRUE(waitForRequests("set", 1));
  store->attach(connect("bob"), "bob");
  EXPECT_FALSE(store->isSaving());
  EXPECT_EQ(store->saveError(), QString(kCouldNotReachText));
  // Bob's own profile is asked for after the save was dealt with.
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "") == 1; }));
  for (const auto& r : requests("set")) EXPECT_EQ(r.user, "alice");
}

TEST_F(ProfileStoreTest, PeerAsksFollowThe30And1200SecondRules) {
  auto bob = attached("bob");
  connect("alice");
  connect("carol");
  bob->askPeer("alice", true, false);
  bob->askPeer("alice", true, false);  // asked less than 30 s ago
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().count("alice") > 0; }));
  clock.advance(30);
  bob->askPeer("alice", false, false);  // confirmed less than 1200 s ago

  // A failed batch is asked singly, except peers confirmed within 1200 s:
  // alice was confirmed 1200 s before the batch, carol 500 s.
  clock.advance(670);
  bob->askPeer("carol", true, true);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().count("carol") > 0; }));
  // Requests of one connection arrive in order: had either held-back ask gone
  // out, it would be counted by now.
  EXPECT_EQ(getsFor("bob", "alice"), 1u);
  service->core().controls().swallowNext("bob", "profile", 1);
  clock.advance(500);  // the re-check timer of the attach fires at 1200 s
  ASSERT_TRUE(waitForRequests("get_batch", 1));
  const json batch = requests("get_batch").back().body;
  EXPECT_EQ(batch["revs"].size(), 2u);
  const json failed = {{"op", "error"}, {"req_id", batch.value("req_id", "")}};
  ASSERT_EQ(service->core().sendRaw("bob", 40, failed.dump()), 1u);
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "alice") >= 2; }));

  // Forced asks go out whatever the times.
  bob->askPeer("alice", false, true);
  bob->askPeer("alice", false, true);
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "alice") >= 4; }));
  EXPECT_EQ(getsFor("bob", "alice"), 4u);
  EXPECT_EQ(getsFor("bob", "carol"), 1u);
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
  alice->save(draft);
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

TEST_F(ProfileStoreTest, APeerPictureGoesWhenTheAvatarIsNoLongerAPicture) {
  auto alice = attached("alice");
  ProfileDraft draft = alice->profile();
  draft.avatar = pngPicture();
  alice->save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->savedCount() == 1; }));

  auto bob = attached("bob");
  bob->askPeer("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().find("alice");
    return it != bob->peers().end() && it->second.avatar == draft.avatar;
  }));
  const QString pictureFile = bob->cacheDirectory() + "/peers-" + userFileName("bob") + "/" +
                              userFileName("alice") + ".avatar";
  EXPECT_EQ(readFileBytes(pictureFile), draft.avatar);

  draft = alice->profile();
  draft.avatar.reset();
  draft.avatarColor = "#112233";
  alice->save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->savedCount() == 2; }));
  clock.advance(30);
  bob->askPeer("alice", true, false);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().at("alice").avatarColor == "#112233"; }));
  EXPECT_FALSE(bob->peers().at("alice").avatar);
  EXPECT_FALSE(readFileBytes(pictureFile));
}

TEST_F(ProfileStoreTest, AttachingAgainKeepsOneRefreshTimer) {
  auto store = makeStore();
  store->attach(nullptr, "bob");
  store->attach(nullptr, "bob");
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(ProfileStoreTest, At301PeersTheLeastRecentlyTouchedGoes) {
  auto bob = makeStore();
  bob->loadCache("bob");
  // Peers with cache files show at once when asked for, without a client.
  const QString folder = bob->cacheDirectory() + "/peers-" + userFileName("bob");
  for (const char* id : {"p0", "p1"}) {
    const json record = {{"view", {{"username", id}, {"rev", 1}}}, {"checkedAt", 0}, {"format", 3}};
    writeFileAtomically(fileIn(folder, userFileName(id) + ".json"),
                        QByteArray::fromStdString(record.dump()));
  }
  bob->askPeer("p0", false, false);
  bob->askPeer("p1", false, false);
  for (int i = 2; i < 300; ++i) bob->askPeer(QString("p%1").arg(i), false, false);
  bob->askPeer("p0", false, false);  // touched again: p1 is now the oldest
  EXPECT_EQ(bob->peers().count("p0"), 1u);
  EXPECT_EQ(bob->peers().count("p1"), 1u);
  bob->askPeer("p300", false, false);
  EXPECT_EQ(bob->peers().count("p1"), 0u);
  EXPECT_EQ(bob->peers().count("p0"), 1u);
}

TEST_F(ProfileStoreTest, ChatTitleOfADeletedPeer) {
  auto bob = makeStore();
  bob->loadCache("bob");
  const QString folder = bob->cacheDirectory() + "/peers-" + userFileName("bob");
  const json record = {{"view", {{"username", "gone"}, {"rev", 1}, {"deleted", true}}},
                       {"checkedAt", 0}};
  writeFileAtomically(fileIn(folder, userFileName("gone") + ".json"),
                      QByteArray::fromStdString(record.dump()));
  bob->askPeer("gone", false, false);
  ASSERT_TRUE(bob->isDeleted("gone"));

  auto direct = store::Chat::make(store::Uuid::random(), "gone", std::nullopt, "Stored",
                                  std::nullopt, store::now(), 0, false);
  EXPECT_EQ(bob->chatTitle(*direct), QString(kDeletedAccountText));
  direct->setContactId(store::Uuid::random());
  EXPECT_EQ(bob->chatTitle(*direct), "Stored");
  auto group = store::Chat::make(store::Uuid::random(), "gone", std::nullopt, "Team", std::nullopt,
                                 store::now(), 0, false);
  group->setKindRaw("group");
  EXPECT_EQ(bob->chatTitle(*group), "Team");
}

}  // namespace
}  // namespace kandro::profile
