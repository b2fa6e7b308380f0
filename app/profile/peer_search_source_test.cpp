#include "app/profile/peer_search_source.h"

#include <QSignalSpy>

#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;

class PeerSearchSourceTest : public ProfileServiceFixture {
 protected:
  std::unique_ptr<ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    attachAndWait(*store, user);
    return store;
  }

  // Bob's profile as he saves it.
  void bobSaves(ProfileStore& bob, const std::string& given, const std::string& family) {
    ProfileDraft draft = bob.profile();
    draft.givenName.value = given;
    draft.familyName.value = family;
    draft.avatarColor = "#FF453A";
    const int64_t saved = bob.saving().savedCount();
    bob.saving().save(draft);
    ASSERT_TRUE(pumpUntil([&] { return bob.saving().savedCount() > saved; }));
  }
};

// The row reads the peer's profile from the store and asks for it again on
// every appearance, also within the store's usual waiting times.
TEST_F(PeerSearchSourceTest, RowFollowsThePeersProfileAndAsksOnEveryAppearance) {
  auto alice = attached("alice");
  auto bob = attached("bob");
  bobSaves(*bob, "Bob", "Stone");

  PeerSearchSource row;
  row.setStore(alice.get());
  row.setUsername("bob");
  // Nothing held yet: the ID alone, its letter on no colour.
  EXPECT_EQ(row.title(), "bob");
  EXPECT_EQ(row.subtitle(), "");
  EXPECT_EQ(row.initials(), "B");
  EXPECT_EQ(row.avatarColor(), "");
  EXPECT_FALSE(row.hasPicture());

  QSignalSpy changes(&row, &PeerSearchSource::changed);
  const size_t before = getsFor("alice", "bob");
  row.appeared();
  ASSERT_TRUE(pumpUntil([&] { return row.title() == "Bob Stone"; }));
  EXPECT_GT(changes.count(), 0);
  EXPECT_EQ(row.subtitle(), "bob");
  EXPECT_EQ(row.initials(), "BS");
  EXPECT_EQ(row.avatarColor(), "#FF453A");

  // Back on screen at once: asked again all the same.
  const size_t asked = getsFor("alice", "bob");
  EXPECT_GT(asked, before);
  row.appeared();
  ASSERT_TRUE(pumpUntil([&] { return getsFor("alice", "bob") > asked; }));

  // Names cleared on the service: one line again.
  bobSaves(*bob, "", "");
  row.appeared();
  ASSERT_TRUE(pumpUntil([&] { return row.subtitle().isEmpty(); }));
  EXPECT_EQ(row.title(), "bob");
  EXPECT_EQ(row.initials(), "B");
}

// The store stays silent for the own ID and an empty one: a later ask for
// bob reaches the service, theirs never do.
TEST_F(PeerSearchSourceTest, OwnAndEmptyIdsAreNotAskedFor) {
  auto alice = attached("alice");
  auto bob = attached("bob");
  const size_t own = getsFor("alice", "alice");
  const size_t empty = getsFor("alice", "");
  for (const char* id : {"alice", ""}) {
    SCOPED_TRACE(id);
    PeerSearchSource row;
    row.setStore(alice.get());
    row.setUsername(id);
    row.appeared();
    EXPECT_EQ(row.title(), id);
  }
  PeerSearchSource row;
  row.setStore(alice.get());
  row.setUsername("bob");
  row.appeared();
  ASSERT_TRUE(pumpUntil([&] { return getsFor("alice", "bob") > 0; }));
  EXPECT_EQ(getsFor("alice", "alice"), own);
  EXPECT_EQ(getsFor("alice", ""), empty);
}

}  // namespace
}  // namespace kandro::profile
