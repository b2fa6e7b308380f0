// E2EEVerifyStore's runs without an SDK client: how the verify events move a
// run, and what the user's actions do when nothing can be called.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/verify_events_test_support.h"

namespace kandro::encryption {
namespace {

using Step = E2EEVerifyStore::Step;

using testing_support::event;
using testing_support::sixPieces;

TEST(E2EEVerifyRunsTest, EventsMoveOnlyTheCurrentRun) {
  struct Case {
    const char* name;
    std::vector<std::string> events;  // for peer "p"
    std::optional<Step> step;         // none: no run
    const char* id;
  };
  const std::array cases{
      Case{"six pieces",
           {event("p", "r1", "incoming"), event("p", "r1", "pieces", sixPieces())},
           Step::pieces,
           "r1"},
      Case{"five pieces ignored",
           {event("p", "r1", "incoming"), event("p", "r1", "pieces", sixPieces(5))},
           Step::incoming,
           "r1"},
      Case{"seven pieces ignored",
           {event("p", "r1", "incoming"), event("p", "r1", "pieces", sixPieces(7))},
           Step::incoming,
           "r1"},
      Case{"pieces without a list ignored",
           {event("p", "r1", "incoming"), event("p", "r1", "pieces")},
           Step::incoming,
           "r1"},
      Case{"failed of the current run",
           {event("p", "r1", "pieces", sixPieces()), event("p", "r1", "failed")},
           Step::failed,
           "r1"},
      Case{"failed of a stale id ignored",
           {event("p", "r1", "pieces", sixPieces()), event("p", "r0", "failed")},
           Step::pieces,
           "r1"},
      Case{"cancelled of an unanswered request removes it",
           {event("p", "r1", "incoming"), event("p", "r1", "cancelled")},
           std::nullopt,
           ""},
      Case{"cancelled of a run under way",
           {event("p", "r1", "pieces", sixPieces()), event("p", "r1", "cancelled")},
           Step::cancelled,
           "r1"},
      Case{"cancelled of a stale id ignored",
           {event("p", "r1", "pieces", sixPieces()), event("p", "r0", "cancelled")},
           Step::pieces,
           "r1"},
      Case{"cancelled without a run", {event("p", "r1", "cancelled")}, std::nullopt, ""},
      Case{"incoming replaces any run",
           {event("p", "r1", "pieces", sixPieces()), event("p", "r2", "incoming")},
           Step::incoming,
           "r2"},
      Case{"verified",
           {event("p", "r1", "incoming"), event("p", "r1", "verified")},
           Step::verified,
           "r1"},
      Case{"unknown event", {event("p", "r1", "shrug")}, std::nullopt, ""},
      Case{"not JSON", {"{\"peer\":"}, std::nullopt, ""},
      Case{"no id", {R"({"peer":"p","event":"incoming"})"}, std::nullopt, ""},
      Case{
          "a piece without a colour",
          {event("p", "r1", "incoming"),
           event(
               "p", "r1", "pieces",
               R"([{"k":1},{"k":1,"c":1},{"k":1,"c":1},{"k":1,"c":1},{"k":1,"c":1},{"k":1,"c":1}])")},
          Step::incoming,
          "r1"},
  };
  E2EEVerifyStore store(
      E2EEVerifyStore::following(app::testing_support::processE2EEEvents().status));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.removeRun("p");
    for (const std::string& e : c.events) store.handle(QString::fromStdString(e));
    const std::optional<E2EEVerifyStore::Run> run = store.run("p");
    ASSERT_EQ(run.has_value(), c.step.has_value());
    if (!run) continue;
    EXPECT_EQ(run->step, *c.step);
    EXPECT_EQ(run->id, c.id);
  }
  store.removeRun("p");
}

TEST(E2EEVerifyRunsTest, ThePiecesOfAnEventAreKeptAsSent) {
  E2EEVerifyStore store(
      E2EEVerifyStore::following(app::testing_support::processE2EEEvents().status));
  store.handle(QString::fromStdString(event("q", "r1", "pieces", sixPieces())));
  const auto run = store.run("q");
  ASSERT_TRUE(run);
  ASSERT_EQ(run->pieces.size(), 6u);
  EXPECT_EQ(run->pieces[5], (VerifyPiece{5, 5}));
  store.handle(QString::fromStdString(event("q", "r1", "verified")));
  EXPECT_TRUE(store.isVerified("q"));
  // Without a client nobody can say the peer is verified any more.
  store.refreshVerified("q");
  EXPECT_FALSE(store.isVerified("q"));
  store.removeRun("q");
}

TEST(E2EEVerifyRunsTest, WithoutAClientActionsEndTheRunLocally) {
  E2EEVerifyStore store(
      E2EEVerifyStore::following(app::testing_support::processE2EEEvents().status));
  ASSERT_EQ(app::testing_support::processE2EEEvents().status.client(), nullptr);

  store.start("s");  // could not start
  ASSERT_TRUE(store.run("s"));
  EXPECT_EQ(store.run("s")->step, Step::cancelled);
  EXPECT_EQ(store.run("s")->id, "");
  store.confirm("s", true);  // not in `pieces`: nothing
  EXPECT_EQ(store.run("s")->step, Step::cancelled);
  store.cancel("s");  // an empty id: removed, nothing to tell
  EXPECT_FALSE(store.run("s"));

  store.handle(QString::fromStdString(event("s", "r1", "incoming")));
  store.confirm("s", true);  // still `incoming`: nothing
  EXPECT_EQ(store.run("s")->step, Step::incoming);
  store.accept("s");  // nobody to accept through
  EXPECT_FALSE(store.run("s"));

  // A match the SDK did not take shows as failed.
  store.handle(QString::fromStdString(event("s", "r2", "pieces", sixPieces())));
  store.confirm("s", true);
  EXPECT_EQ(store.run("s")->step, Step::failed);
  store.handle(QString::fromStdString(event("s", "r3", "pieces", sixPieces())));
  store.confirm("s", false);
  EXPECT_EQ(store.run("s")->step, Step::failed);
  store.removeRun("s");
}

TEST(E2EEVerifyRunsTest, PieceColoursAndSpokenNamesClampTheirIndexes) {
  struct Case {
    int k, c;
    const char* spoken;
  };
  const std::array cases{Case{0, 0, "red king"}, Case{5, 7, "grey pawn"}, Case{9, -1, "red pawn"},
                         Case{-3, 12, "grey king"}, Case{4, 4, "blue knight"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoken);
    EXPECT_EQ((VerifyPiece{c.k, c.c}).spokenName(), c.spoken);
  }
  EXPECT_EQ(VerifyPiece::color(4), QColor(10, 132, 255));
  EXPECT_EQ(VerifyPiece::color(-1), QColor(229, 72, 77));
  EXPECT_EQ(VerifyPiece::color(99), QColor(142, 142, 147));
}

}  // namespace
}  // namespace kandro::encryption
