// The status line under a chat's title: the first matching rule wins.
#include "app/client/presence_phrase.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

TEST(LastSeenPhrase, FirstMatchingRuleWins) {
  const QDateTime now(QDate(2026, 5, 20), QTime(0, 30, 0));
  struct Case {
    const char* name;
    std::optional<PeerActivity> activity;
    bool online;
    std::optional<QDateTime> seen;
    const char* expected;
  };
  const std::array<Case, 10> cases{{
      {"activity wins over online", PeerActivity::typing, true, now, "typing…"},
      {"online", std::nullopt, true, now.addDays(-30), "online"},
      {"never", std::nullopt, false, std::nullopt, "last seen a long time ago"},
      {"59 min across midnight", std::nullopt, false, now.addSecs(-59 * 60), "last seen recently"},
      {"exactly an hour", std::nullopt, false, now.addSecs(-3600), "last seen yesterday"},
      {"future", std::nullopt, false, now.addSecs(600), "last seen recently"},
      {"20 h, previous day", std::nullopt, false, now.addSecs(-20 * 3600), "last seen yesterday"},
      {"three days", std::nullopt, false, now.addDays(-3), "last seen this week"},
      {"exactly seven days", std::nullopt, false, now.addSecs(-604800),
       "last seen a long time ago"},
      {"eight days", std::nullopt, false, now.addDays(-8), "last seen a long time ago"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lastSeenPhrase(c.activity, c.online, c.seen, now), c.expected);
  }
  const QDateTime noon(QDate(2026, 5, 20), QTime(12, 0, 0));
  EXPECT_EQ(lastSeenPhrase(std::nullopt, false, noon.addSecs(-61 * 60), noon), "last seen today");
}

TEST(LastSeenPhrase, ActivityLabels) {
  EXPECT_EQ(activityLabel(PeerActivity::typing), "typing…");
  EXPECT_EQ(activityLabel(PeerActivity::recordingAudio), "recording audio…");
  EXPECT_EQ(lastSeenPhrase(PeerActivity::recordingVideo, false, std::nullopt), "recording video…");
}

}  // namespace
}  // namespace kandro::app
