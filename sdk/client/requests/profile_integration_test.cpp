// Profiles, avatars and profile media between two users through the loopback
// service: what one publishes the other fetches, matched by request id.
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::Heard;
using ProfileIntegration = testsupport::UserFeaturesIntegration;

struct ProfileEars {
  Heard<frame::ProfileResponse> profile, avatar, media;
  void listen(Client& c) {
    c.requests().OnProfileResponse([this](const frame::ProfileResponse& r) { profile.add(r); });
    c.requests().OnAvatarResponse([this](const frame::ProfileResponse& r) { avatar.add(r); });
    c.requests().OnProfileMediaResponse([this](const frame::ProfileResponse& r) { media.add(r); });
  }
  static std::function<bool(const frame::ProfileResponse&)> id(const std::string& reqID) {
    return [reqID](const frame::ProfileResponse& r) { return r.ReqID == reqID; };
  }
};

TEST_F(ProfileIntegration, ProfileSetByOneUserIsFetchedByAnother) {
  auto& a = listener<ProfileEars>();
  auto& b = listener<ProfileEars>();
  auto alice = connect("tok-a", [&](Client& c) { a.listen(c); });
  auto bob = connect("tok-b", [&](Client& c) { b.listen(c); });

  frame::ProfileData mine;
  mine.Fields["display_name"] = frame::ProfileField{"Alice A.", true, ""};
  mine.Fields["birthday"] = frame::ProfileField{"01-01", false, ""};
  auto set = alice->requests().SetProfile(mine);
  ASSERT_TRUE(set.status.ok());
  auto saved = a.profile.waitFor(ProfileEars::id(set.id));
  ASSERT_TRUE(saved && saved->Profile);
  EXPECT_EQ(saved->Profile->Fields.size(), 2u);  // the owner sees everything
  const uint64_t rev = saved->Profile->Rev;

  auto get = bob->requests().GetProfile("alice", 0);
  ASSERT_TRUE(get.status.ok());
  auto got = b.profile.waitFor(ProfileEars::id(get.id));
  ASSERT_TRUE(got && got->Profile);
  EXPECT_EQ(got->Profile->Username, "alice");
  EXPECT_EQ(got->Profile->Rev, rev);
  ASSERT_EQ(got->Profile->Fields.count("display_name"), 1u);
  EXPECT_EQ(got->Profile->Fields.at("display_name").Value, "Alice A.");
  EXPECT_EQ(got->Profile->Fields.count("birthday"), 0u);  // private field

  auto again = bob->requests().GetProfile("alice", rev);
  auto unchanged = b.profile.waitFor(ProfileEars::id(again.id));
  ASSERT_TRUE(unchanged);
  EXPECT_TRUE(unchanged->NotModified);

  auto batch = bob->requests().GetProfiles({{"alice", 0}, {"nobody", 0}});
  auto many = b.profile.waitFor(ProfileEars::id(batch.id));
  ASSERT_TRUE(many);
  ASSERT_EQ(many->Profiles.size(), 1u);
  EXPECT_EQ(many->Profiles[0].Username, "alice");
  EXPECT_EQ(many->Gone, std::vector<std::string>{"nobody"});
}

TEST_F(ProfileIntegration, AvatarAndProfileMediaTravelBetweenUsers) {
  auto& a = listener<ProfileEars>();
  auto& b = listener<ProfileEars>();
  auto alice = connect("tok-a", [&](Client& c) { a.listen(c); });
  auto bob = connect("tok-b", [&](Client& c) { b.listen(c); });

  std::vector<uint8_t> picture(70000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  auto put = alice->requests().PutAvatarOnColor(picture, "#336699", true);
  ASSERT_TRUE(put.status.ok());
  auto stored = a.profile.waitFor(ProfileEars::id(put.id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Op, "result");

  auto get = bob->requests().GetAvatar("alice", 0);
  EXPECT_EQ(get.id.front(), 'a');
  auto got = b.avatar.waitFor(ProfileEars::id(get.id));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Op, "avatar");
  EXPECT_EQ(got->Avatar, picture);
  EXPECT_EQ(got->AvatarRev, stored->AvatarRev);

  auto profile = bob->requests().GetProfile("alice", 0);
  auto view = b.profile.waitFor(ProfileEars::id(profile.id));
  ASSERT_TRUE(view && view->Profile && view->Profile->Avatar);
  EXPECT_EQ(view->Profile->Avatar->Color, "#336699");

  auto none = bob->requests().GetAvatar("carol", 0);  // an error answer reaches the avatar callback
  auto missing = b.avatar.waitFor(ProfileEars::id(none.id));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Op, "error");

  const std::vector<uint8_t> item(40, 9);
  auto added = alice->requests().PutProfileMedia(item);
  auto addedAnswer = a.profile.waitFor(ProfileEars::id(added.id));
  ASSERT_TRUE(addedAnswer);
  const std::string mediaID = addedAnswer->MediaID;
  ASSERT_FALSE(mediaID.empty());

  auto fetch = bob->requests().GetProfileMedia("alice", mediaID);
  auto fetched = b.media.waitFor(ProfileEars::id(fetch.id));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->Media, item);
  auto thumbs = bob->requests().GetProfileMediaThumbs("alice", {mediaID});
  auto thumbAnswer = b.media.waitFor(ProfileEars::id(thumbs.id));
  ASSERT_TRUE(thumbAnswer);
  ASSERT_EQ(thumbAnswer->Thumbs.size(), 1u);
  EXPECT_EQ(thumbAnswer->Thumbs[0].ID, mediaID);

  auto removed = alice->requests().DeleteAvatar();
  ASSERT_TRUE(a.profile.waitFor(ProfileEars::id(removed.id)));
  auto after = bob->requests().GetAvatar("alice", 0);
  auto gone = b.avatar.waitFor(ProfileEars::id(after.id));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->Op, "error");
}

}  // namespace
}  // namespace kandro::client
