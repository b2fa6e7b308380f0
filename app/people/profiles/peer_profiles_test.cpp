#include "app/people/profiles/peer_profiles.h"

#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_store.h"
#include "app/people/profiles/profile_test_support.h"
#include "app/store/chat.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::pumpUntil;
using json = nlohmann::json;

class PeerProfilesTest : public testing_support::ProfileStoreFixture {};

// A peer bob writes with changes her name and picture: bob's store has them
// within moments, without asking (his check of her is not due for twenty
// minutes), and keeps them on disk. When her account is deleted, he learns
// that just as soon.
TEST_F(PeerProfilesTest, APeersChangesAndDeletionArriveWithoutBeingAsked) {
  auto alice = attached("alice");
  auto bob = attached("bob");
  auto aliceClient = clients.front();
  ASSERT_TRUE(aliceClient->messages().sendTextMessage("bob", "hello", "m-1").has_value());
  bob->peers().ask("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().drafts().count("alice") == 1; }));
  const size_t asked = getsFor("bob", "alice");

  const QByteArray picture = pngPicture(90);
  ProfileDraft draft = alice->profile();
  draft.givenName.value = "Alicia";
  draft.avatar = picture;
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().drafts().find("alice");
    return it != bob->peers().drafts().end() && it->second.givenName.value == "Alicia" &&
           it->second.avatar == picture;
  }));
  EXPECT_EQ(getsFor("bob", "alice"), asked);
  // The next start shows her as she is now, from the disk.
  auto again = makeStore();
  again->loadCache("bob");
  again->peers().ask("alice", false, false);
  ASSERT_EQ(again->peers().drafts().count("alice"), 1u);
  EXPECT_EQ(again->peers().drafts().at("alice").givenName.value, "Alicia");
  EXPECT_EQ(again->peers().drafts().at("alice").avatar, picture);

  ASSERT_TRUE(service->core().identity().addAccount("alice", "pw"));
  ASSERT_EQ(aliceClient->account().deleteAccount(1), 0);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().isDeleted("alice"); }));
}

TEST_F(PeerProfilesTest, PeerAsksFollowThe30And1200SecondRules) {
  auto bob = attached("bob");
  connect("alice");
  connect("carol");
  bob->peers().ask("alice", true, false);
  bob->peers().ask("alice", true, false);  // asked less than 30 s ago
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().drafts().count("alice") > 0; }));
  clock.advance(30);
  bob->peers().ask("alice", false, false);  // confirmed less than 1200 s ago

  // A failed batch is asked singly, except peers confirmed within 1200 s:
  // alice was confirmed 1200 s before the batch, carol 500 s.
  clock.advance(670);
  bob->peers().ask("carol", true, true);
  ASSERT_TRUE(pumpUntil([&] { return bob->peers().drafts().count("carol") > 0; }));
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
  bob->peers().ask("alice", false, true);
  bob->peers().ask("alice", false, true);
  ASSERT_TRUE(pumpUntil([&] { return getsFor("bob", "alice") >= 4; }));
  EXPECT_EQ(getsFor("bob", "alice"), 4u);
  EXPECT_EQ(getsFor("bob", "carol"), 1u);
}

TEST_F(PeerProfilesTest, APeerPictureGoesWhenTheAvatarIsNoLongerAPicture) {
  auto alice = attached("alice");
  ProfileDraft draft = alice->profile();
  draft.avatar = pngPicture();
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->saving().savedCount() == 1; }));

  auto bob = attached("bob");
  bob->peers().ask("alice", true, true);
  ASSERT_TRUE(pumpUntil([&] {
    auto it = bob->peers().drafts().find("alice");
    return it != bob->peers().drafts().end() && it->second.avatar == draft.avatar;
  }));
  const QString pictureFile = bob->cacheDirectory() + "/peers-" + userFileName("bob") + "/" +
                              userFileName("alice") + ".avatar";
  EXPECT_EQ(readFileBytes(pictureFile), draft.avatar);

  draft = alice->profile();
  draft.avatar.reset();
  draft.avatarColor = "#112233";
  alice->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return alice->saving().savedCount() == 2; }));
  clock.advance(30);
  bob->peers().ask("alice", true, false);
  ASSERT_TRUE(
      pumpUntil([&] { return bob->peers().drafts().at("alice").avatarColor == "#112233"; }));
  EXPECT_FALSE(bob->peers().drafts().at("alice").avatar);
  EXPECT_FALSE(readFileBytes(pictureFile));
}

// A peer's new picture replaces the one held: while it is held in memory,
// and once it is only on disk from an earlier start.
TEST_F(PeerProfilesTest, APeersNewPictureReplacesTheOneHeld) {
  auto alice = attached("alice");
  auto bob = attached("bob");
  const QString pictureFile = bob->cacheDirectory() + "/peers-" + userFileName("bob") + "/" +
                              userFileName("alice") + ".avatar";
  int saved = 0;
  auto sayCheese = [&](int shade) {
    ProfileDraft draft = alice->profile();
    draft.avatar = pngPicture(shade);
    alice->saving().save(draft);
    ++saved;
    EXPECT_TRUE(pumpUntil([&] { return alice->saving().savedCount() == saved; }));
    return *draft.avatar;
  };
  auto shows = [](ProfileStore& store, const QByteArray& picture) {
    return pumpUntil([&] {
      auto it = store.peers().drafts().find("alice");
      return it != store.peers().drafts().end() && it->second.avatar == picture;
    });
  };

  const QByteArray first = sayCheese(10);
  bob->peers().ask("alice", true, true);
  ASSERT_TRUE(shows(*bob, first));
  const QByteArray second = sayCheese(90);
  clock.advance(30);
  bob->peers().ask("alice", true, false);
  EXPECT_TRUE(shows(*bob, second));
  EXPECT_TRUE(readFileBytes(pictureFile) == second) << "the disk keeps the first picture";

  // The next start holds the second one from the disk.
  bob.reset();
  auto again = makeStore();
  again->attach(connect("bob"), "bob");
  again->peers().ask("alice", false, false);
  ASSERT_TRUE(again->peers().drafts().at("alice").avatar == second);
  const QByteArray third = sayCheese(160);
  clock.advance(30);
  again->peers().ask("alice", true, false);
  EXPECT_TRUE(shows(*again, third));
  EXPECT_TRUE(readFileBytes(pictureFile) == third) << "the disk keeps the second picture";
}

TEST_F(PeerProfilesTest, AttachingAgainKeepsOneRefreshTimer) {
  auto store = makeStore();
  store->attach(nullptr, "bob");
  store->attach(nullptr, "bob");
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(PeerProfilesTest, At301PeersTheLeastRecentlyTouchedGoes) {
  auto bob = makeStore();
  bob->loadCache("bob");
  // Peers with cache files show at once when asked for, without a client.
  const QString folder = bob->cacheDirectory() + "/peers-" + userFileName("bob");
  for (const char* id : {"p0", "p1"}) {
    const json record = {{"view", {{"username", id}, {"rev", 1}}}, {"checkedAt", 0}, {"format", 3}};
    writeFileAtomically(fileIn(folder, userFileName(id) + ".json"),
                        QByteArray::fromStdString(record.dump()));
  }
  bob->peers().ask("p0", false, false);
  bob->peers().ask("p1", false, false);
  for (int i = 2; i < 300; ++i) bob->peers().ask(QString("p%1").arg(i), false, false);
  bob->peers().ask("p0", false, false);  // touched again: p1 is now the oldest
  EXPECT_EQ(bob->peers().drafts().count("p0"), 1u);
  EXPECT_EQ(bob->peers().drafts().count("p1"), 1u);
  bob->peers().ask("p300", false, false);
  EXPECT_EQ(bob->peers().drafts().count("p1"), 0u);
  EXPECT_EQ(bob->peers().drafts().count("p0"), 1u);
}

TEST_F(PeerProfilesTest, ChatTitleOfADeletedPeer) {
  auto bob = makeStore();
  bob->loadCache("bob");
  const QString folder = bob->cacheDirectory() + "/peers-" + userFileName("bob");
  const json record = {{"view", {{"username", "gone"}, {"rev", 1}, {"deleted", true}}},
                       {"checkedAt", 0}};
  writeFileAtomically(fileIn(folder, userFileName("gone") + ".json"),
                      QByteArray::fromStdString(record.dump()));
  bob->peers().ask("gone", false, false);
  ASSERT_TRUE(bob->peers().isDeleted("gone"));

  auto direct = store::Chat::make(store::Uuid::random(), "gone", std::nullopt, "Stored",
                                  std::nullopt, store::now(), 0, false);
  EXPECT_EQ(bob->peers().chatTitle(*direct), QString(kDeletedAccountText));
  direct->setContactId(store::Uuid::random());
  EXPECT_EQ(bob->peers().chatTitle(*direct), "Stored");
  auto group = store::Chat::make(store::Uuid::random(), "gone", std::nullopt, "Team", std::nullopt,
                                 store::now(), 0, false);
  group->setKindRaw("group");
  EXPECT_EQ(bob->peers().chatTitle(*group), "Team");
}

}  // namespace
}  // namespace kandro::profile
