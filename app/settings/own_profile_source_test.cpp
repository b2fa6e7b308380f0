#include "app/settings/own_profile_source.h"

#include <array>

#include <gtest/gtest.h>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/client/engine_services.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/manual_clock.h"
#include "app/store/value.h"

namespace kandro::settings {
namespace {

using nlohmann::json;

// The profile row's name follows the store's own profile: given and family
// name joined, either alone, or nothing.
TEST(OwnProfileSource, FollowsTheStoresOwnProfile) {
  struct Case {
    const char* name;
    json fields;
    const char* fullName;
  };
  const std::array cases{
      Case{"both names",
           {{"given_name", {{"value", "Ann"}, {"public", true}}},
            {"family_name", {{"value", "Lee"}, {"public", true}}}},
           "Ann Lee"},
      Case{"given name only", {{"given_name", {{"value", "Ann"}, {"public", true}}}}, "Ann"},
      Case{"family name only", {{"family_name", {{"value", "Lee"}, {"public", true}}}}, "Lee"},
      Case{"neither", json::object(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    state::testing::ManualClock clock{store::dateFromSeconds(1'800'000'000)};
    profile::ProfileStore store(clock, {dir.path() + "/data", dir.path() + "/caches"});
    OwnProfileSource source;
    source.setStore(&store);
    source.setKandroId("alice");
    EXPECT_EQ(source.fullName(), QString());

    const json cache = {{"view", {{"username", "alice"}, {"rev", 4}, {"fields", c.fields}}},
                        {"avatarRev", 0}};
    profile::writeFileAtomically(
        store.cacheDirectory() + "/" + profile::userFileName("alice") + ".json",
        QByteArray::fromStdString(cache.dump()));
    store.loadCache("alice");
    EXPECT_EQ(source.fullName(), QString(c.fullName));
  }
}

// A row the engine makes without a store follows the engine's; a given store
// takes its place.
TEST(OwnProfileSource, FollowsTheEnginesStoreUntilGivenOne) {
  QTemporaryDir dir;
  state::testing::ManualClock clock{store::dateFromSeconds(1'800'000'000)};
  profile::ProfileStore engines(clock, {dir.path() + "/a/data", dir.path() + "/a/caches"});
  profile::ProfileStore given(clock, {dir.path() + "/b/data", dir.path() + "/b/caches"});
  const auto cacheAlice = [](profile::ProfileStore& store, const char* givenName) {
    const json cache = {{"view",
                         {{"username", "alice"},
                          {"rev", 4},
                          {"fields", {{"given_name", {{"value", givenName}, {"public", true}}}}}}},
                        {"avatarRev", 0}};
    profile::writeFileAtomically(
        store.cacheDirectory() + "/" + profile::userFileName("alice") + ".json",
        QByteArray::fromStdString(cache.dump()));
    store.loadCache("alice");
  };
  QQmlEngine engine;
  app::provideToEngine(engine, &engines);

  OwnProfileSource row;
  QQmlEngine::setContextForObject(&row, engine.rootContext());
  row.classBegin();
  row.setKandroId("alice");
  cacheAlice(engines, "Ann");
  EXPECT_EQ(row.fullName(), "Ann");

  cacheAlice(given, "Bea");
  row.setStore(&given);
  EXPECT_EQ(row.fullName(), "Bea");
  row.setStore(nullptr);
  EXPECT_EQ(row.fullName(), "Ann");
}

}  // namespace
}  // namespace kandro::settings
