#include "app/library/peer_avatar.h"

#include <gtest/gtest.h>

#include "app/media/prep/gif_reencoding.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::library {
namespace {

using profile::ProfileDraft;
using profile::testing_support::pngPicture;
using profile::testing_support::pumpUntil;

ProfileDraft draftWith(std::optional<QByteArray> avatar, std::optional<std::string> color,
                       std::optional<std::string> emoji) {
  ProfileDraft d;
  d.avatar = std::move(avatar);
  d.avatarColor = std::move(color);
  d.avatarEmoji = std::move(emoji);
  return d;
}

TEST(ChooseAvatar, FirstCaseThatAppliesWins) {
  const QByteArray photo = pngPicture(10), picture = pngPicture(90);
  const QColor red(255, 0, 0), white(Qt::white);
  struct Case {
    const char* what;
    std::optional<QByteArray> photo;
    std::optional<ProfileDraft> peer;
    AvatarChoice want;
  };
  const Case cases[] = {
      {"photo wins",
       photo,
       draftWith(picture, "#FF0000", "🙂"),
       {AvatarKind::photo, photo, {}, {}}},
      {"undecodable photo falls through",
       QByteArray("nope"),
       draftWith(picture, "#FF0000", {}),
       {AvatarKind::picture, picture, red, {}}},
      {"picture on its colour",
       std::nullopt,
       draftWith(picture, "#FF0000", "🙂"),
       {AvatarKind::picture, picture, red, {}}},
      {"picture without colour on white",
       std::nullopt,
       draftWith(picture, {}, {}),
       {AvatarKind::picture, picture, white, {}}},
      {"five digits",
       std::nullopt,
       draftWith(picture, "#FF000", {}),
       {AvatarKind::picture, picture, white, {}}},
      {"no number sign",
       std::nullopt,
       draftWith(picture, "FF0000", {}),
       {AvatarKind::picture, picture, white, {}}},
      {"letters beyond F",
       std::nullopt,
       draftWith(picture, "#GG0000", {}),
       {AvatarKind::picture, picture, white, {}}},
      {"emoji on the colour",
       std::nullopt,
       draftWith({}, "#FF0000", "🙂"),
       {AvatarKind::color, {}, red, "🙂"}},
      {"colour with the initial",
       std::nullopt,
       draftWith({}, "#FF0000", {}),
       {AvatarKind::color, {}, red, {}}},
      {"emoji without a valid colour", std::nullopt, draftWith({}, "#F00", "🙂"), {}},
      {"no profile", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseAvatar(c.photo, c.peer), c.want);
  }
}

class PeerAvatarSourceTest : public profile::testing_support::ProfileServiceFixture {
 protected:
  std::unique_ptr<profile::ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    attachAndWait(*store, user);
    return store;
  }
};

TEST_F(PeerAvatarSourceTest, APeersGifAvatarReachesTheAvatarOnAppearing) {
  QImage a(16, 16, QImage::Format_ARGB32), b = a;
  a.fill(Qt::red);
  b.fill(Qt::blue);
  const QByteArray gif = *media::writeGIF({{a, 0.1}, {b, 0.1}});

  auto bob = attached("bob");
  ProfileDraft draft = bob->profile();
  draft.avatar = gif;
  draft.avatarColor = "#336699";
  bob->saving().save(draft);
  ASSERT_TRUE(pumpUntil([&] { return bob->saving().savedCount() == 1; }));

  auto alice = attached("alice");
  PeerAvatarSource source;
  source.setStore(alice.get());
  source.setKandroId("bob");
  EXPECT_EQ(source.kind(), "fallback");
  source.appeared(false);
  ASSERT_TRUE(pumpUntil([&] { return source.kind() == "picture"; }));
  EXPECT_EQ(source.picture(), gif);
  EXPECT_EQ(source.backing(), QColor(0x33, 0x66, 0x99));

  // Groups never ask; the own id shows the own profile without asking.
  const size_t before = requests("get").size();
  PeerAvatarSource group;
  group.setStore(alice.get());
  group.setKandroId("g-room");
  group.appeared(true);
  PeerAvatarSource own;
  own.setStore(bob.get());
  own.setKandroId("bob");
  EXPECT_EQ(own.kind(), "picture");
  own.appeared(true);
  // An explicit ask of a peer confirmed a moment ago still waits 30 s.
  source.appeared(true);
  clock.advance(31);
  source.appeared(true);
  ASSERT_TRUE(waitForRequests("get", before + 1));
  EXPECT_EQ(requests("get").size(), before + 1);
  EXPECT_EQ(getsFor("alice", "g-room"), 0u);
}

}  // namespace
}  // namespace kandro::library
