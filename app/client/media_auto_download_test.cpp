#include "app/client/media_auto_download.h"

#include <array>

#include <gtest/gtest.h>

#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"

namespace kandro::app {
namespace {

struct Path {
  bool satisfied, expensive, constrained;
};

TEST(MediaAutoDownloadTest, KindsByPathAndSetting) {
  struct Case {
    const char* name;
    Path path;
    bool videosOnCellular;  // the stored setting
    bool photo, videoNote, video, other;
  };
  const std::array<Case, 5> cases{{
      {"before any report", {true, false, false}, false, true, true, true, false},
      {"cheap path", {true, false, false}, false, true, true, true, false},
      {"metered path", {true, true, false}, false, true, true, false, false},
      {"metered path, videos allowed", {true, true, false}, true, true, true, true, false},
      {"constrained path", {true, false, true}, false, true, false, false, false},
  }};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaAutoDownload policy(false);
    if (!first) policy.pathUpdated(c.path.satisfied, c.path.expensive, c.path.constrained);
    first = false;
    openUserSettings()->setValue(kAutoDownloadVideosOnCellularKey, c.videosOnCellular);
    for (const char* kind : {"photo", "voice", "gif", "sticker"}) {
      EXPECT_EQ(policy.shouldAutoDownload(kind), c.photo) << kind;
    }
    EXPECT_EQ(policy.shouldAutoDownload("video_note"), c.videoNote);
    EXPECT_EQ(policy.shouldAutoDownload("video"), c.video);
    EXPECT_EQ(policy.shouldAutoDownload("file"), c.other);
    EXPECT_EQ(policy.shouldAutoDownload("Photo"), c.other);
  }
  // A setting that is not a Boolean counts as off.
  MediaAutoDownload policy(false);
  policy.pathUpdated(true, true, false);
  openUserSettings()->setValue(kAutoDownloadVideosOnCellularKey, "yes");
  EXPECT_FALSE(policy.shouldAutoDownload("video"));
  openUserSettings()->remove(kAutoDownloadVideosOnCellularKey);
}

TEST(MediaAutoDownloadTest, EveryUsablePathPostsNetworkAvailable) {
  int posted = 0;
  QObject receiver;
  QObject::connect(&AppNotifications::instance(), &AppNotifications::networkAvailable, &receiver,
                   [&posted] { ++posted; });
  MediaAutoDownload policy(false);
  policy.pathUpdated(true, false, false);
  policy.pathUpdated(true, true, false);  // still usable: posted again
  policy.pathUpdated(false, false, false);
  EXPECT_EQ(posted, 2);
  // An unusable path is not cheap.
  EXPECT_FALSE(policy.shouldAutoDownload("video"));
}

}  // namespace
}  // namespace kandro::app
