#include "app/profile/profile_store_link.h"

#include <gtest/gtest.h>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/client/engine_services.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/peer_search_source.h"
#include "app/profile/profile_media_editor_model.h"
#include "app/profile/profile_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/value.h"

namespace kandro::profile {
namespace {

class ProfileStoreLinkTest : public ::testing::Test {
 protected:
  // A screen object as the engine makes it: in the engine's context, its
  // declaration begun before any property is set.
  template <class Screen>
  void madeByEngine(Screen& screen) {
    QQmlEngine::setContextForObject(&screen, engine.rootContext());
    screen.classBegin();
  }

  // Each screen reads the engine's store while it is given none, the given
  // one while it has it, and none outside an engine.
  template <class Screen>
  void checkStores() {
    Screen outside;
    EXPECT_EQ(outside.store(), nullptr);
    Screen screen;
    madeByEngine(screen);
    EXPECT_EQ(screen.store(), &engines);
    screen.setStore(&given);
    EXPECT_EQ(screen.store(), &given);
    screen.setStore(nullptr);
    EXPECT_EQ(screen.store(), &engines);
  }

  void SetUp() override { app::provideToEngine(engine, &engines); }

  QTemporaryDir dir;
  state::testing::ManualClock clock{store::dateFromSeconds(1'800'000'000)};
  ProfileStore engines{clock, {dir.path() + "/a/data", dir.path() + "/a/caches"}};
  ProfileStore given{clock, {dir.path() + "/b/data", dir.path() + "/b/caches"}};
  QQmlEngine engine;
};

TEST_F(ProfileStoreLinkTest, ScreensWithoutAStoreUseTheirEnginesStore) {
  {
    SCOPED_TRACE("profile view model");
    checkStores<ProfileViewModel>();
  }
  {
    SCOPED_TRACE("gallery editor model");
    checkStores<ProfileMediaEditorModel>();
  }
  {
    SCOPED_TRACE("peer search row");
    checkStores<PeerSearchSource>();
  }
}

// The own profile screen made by the engine follows the changes of the
// engine's store: its untouched draft takes the stored profile.
TEST_F(ProfileStoreLinkTest, TheOwnProfileFollowsTheEnginesStore) {
  ProfileViewModel screen;
  madeByEngine(screen);
  QSignalSpy drafts(&screen, &ProfileViewModel::draftChanged);

  const nlohmann::json cache = {
      {"view",
       {{"username", "alice"},
        {"rev", 2},
        {"fields", {{"given_name", {{"value", "Ann"}, {"public", true}}}}}}},
      {"avatarRev", 0}};
  writeFileAtomically(engines.cacheDirectory() + "/" + userFileName("alice") + ".json",
                      QByteArray::fromStdString(cache.dump()));
  engines.loadCache("alice");
  EXPECT_GE(drafts.count(), 1);
  EXPECT_EQ(screen.fields()->fieldValue("givenName"), "Ann");
}

}  // namespace
}  // namespace kandro::profile
