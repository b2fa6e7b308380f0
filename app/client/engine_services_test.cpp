// The services an engine carries for the objects it makes: a QObject service
// and a plain one ride side by side, each found only as its own type.
#include "app/client/engine_services.h"

#include <gtest/gtest.h>

#include <QObject>

namespace kandro::app {
namespace {

struct PlainStore {
  int rows = 0;
};
struct OtherPlain {
  int rows = 0;
};

TEST(EngineServicesTest, EachServiceIsFoundAsItsOwnTypeUntilTakenBack) {
  QObject engine;
  QObject bus;
  PlainStore store;
  EXPECT_EQ(providedByEngine<PlainStore>(&engine), nullptr);
  EXPECT_EQ(providedByEngine<PlainStore>(nullptr), nullptr);

  provideToEngine(engine, &store);
  provideToEngine(engine, &bus);
  EXPECT_EQ(providedByEngine<PlainStore>(&engine), &store);
  EXPECT_EQ(providedByEngine<QObject>(&engine), &bus);
  // A plain service is not handed out as another plain type.
  EXPECT_EQ(providedByEngine<OtherPlain>(&engine), nullptr);

  PlainStore given;
  EXPECT_EQ(&givenOrProvided(&given, &engine, "a test"), &given);
  EXPECT_EQ(&givenOrProvided<PlainStore>(nullptr, &engine, "a test"), &store);

  provideToEngine<PlainStore>(engine, nullptr);
  EXPECT_EQ(providedByEngine<PlainStore>(&engine), nullptr);
  EXPECT_EQ(providedByEngine<QObject>(&engine), &bus);
}

}  // namespace
}  // namespace kandro::app
