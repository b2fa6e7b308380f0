// The protect-your-chats offer rule and the stored time of the last offer.
#include "app/client/protect_chats_offer.h"

#include <gtest/gtest.h>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

TEST(ProtectChatsOffer, IsDueOnlyForReadyKeysWithoutBackupAfterAWeek) {
  constexpr double kNow = 1'800'000'000;
  constexpr double kWeek = 604800;
  struct Case {
    const char* name;
    QString state, backupState;
    double offeredAt;
    bool due;
  };
  const Case cases[] = {
      {"never offered", "ready", "none", 0, true},
      {"six days ago", "ready", "none", kNow - 6 * 86400, false},
      {"exactly a week ago", "ready", "none", kNow - kWeek, false},
      {"a week and a second ago", "ready", "none", kNow - kWeek - 1, true},
      {"backup off", "ready", "off", 0, false},
      {"backup on", "ready", "on", 0, false},
      {"backup stale", "ready", "stale", 0, false},
      {"no state yet", "", "none", 0, false},
      {"needs a link", "needs_link", "none", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(protectChatsOfferDue(c.state, c.backupState, c.offeredAt, kNow), c.due);
  }
}

TEST(ProtectChatsOffer, TheOfferTimeIsAFractionalUserDefaultAbsentAsZero) {
  openUserSettings()->remove(app::stored::kProtectChatsOfferedAt.name());
  EXPECT_EQ(protectChatsOfferedAt(), 0.0);
  storeProtectChatsOfferedAt(1'800'000'000.25);
  EXPECT_DOUBLE_EQ(protectChatsOfferedAt(), 1'800'000'000.25);
  EXPECT_DOUBLE_EQ(openUserSettings()->value("protectChatsOfferedAt").toDouble(), 1'800'000'000.25);
  openUserSettings()->remove(app::stored::kProtectChatsOfferedAt.name());
}

}  // namespace
}  // namespace kandro::app
