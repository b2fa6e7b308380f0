#include "app/notes/video_note_rules.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

namespace kandro::notes {
namespace {

TEST(VideoNoteRulesTest, TheFocusSquareFitsTheShorterSide) {
  struct Case {
    double w, h, side;
  };
  const std::array cases = {Case{1000, 800, 480}, Case{600, 500, 468}, Case{300, 900, 268},
                            Case{512, 512, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_DOUBLE_EQ(focusSide(c.w, c.h), c.side);
  }
  EXPECT_DOUBLE_EQ(focusCornerRadius(480), 120);
}

TEST(VideoNoteRulesTest, TheFocusSpringSettlesWithoutOvershoot) {
  EXPECT_DOUBLE_EQ(focusSpring(0), 0);
  EXPECT_DOUBLE_EQ(focusSpring(-0.1), 0);
  EXPECT_DOUBLE_EQ(focusSpring(NAN), 0);
  // Quick at first, most of the way after a fifth of a second, and within
  // a few hundredths by the response time.
  EXPECT_GT(focusSpring(0.05), 0.05);
  EXPECT_GT(focusSpring(0.2), 0.8);
  EXPECT_GT(focusSpring(0.4), 0.98);
  EXPECT_DOUBLE_EQ(focusSpring(kFocusSpringSeconds), 1);
  EXPECT_DOUBLE_EQ(focusSpring(10), 1);
  double last = 0;
  for (double t = 0.01; t < kFocusSpringSeconds + 0.05; t += 0.01) {
    SCOPED_TRACE(t);
    const double share = focusSpring(t);
    EXPECT_GE(share, last);
    EXPECT_LE(share, 1.0);
    last = share;
  }
}

TEST(VideoNoteRulesTest, TheRecordingRingClosesAtTheLimit) {
  EXPECT_DOUBLE_EQ(ringShare(60, 120), 0.5);
  EXPECT_DOUBLE_EQ(ringShare(120, 120), 1);
  EXPECT_DOUBLE_EQ(ringShare(130, 120), 1);
  EXPECT_DOUBLE_EQ(ringShare(-1, 120), 0);
  EXPECT_DOUBLE_EQ(ringShare(NAN, 120), 0);
}

TEST(VideoNoteRulesTest, TheBubbleIconIsTheFirstStateThatHolds) {
  struct Case {
    const char* name;
    VideoNoteIconInput in;
    const char* icon;
  };
  const std::array cases = {
      Case{"a transfer wins over a failed upload", {true, true, true, false, false}, "progress"},
      Case{"a failed upload wins over a present file",
           {false, true, true, true, false},
           "arrow.clockwise"},
      Case{"playing shows nothing", {false, false, true, true, false}, ""},
      Case{"present and stopped", {false, false, true, false, true}, "play.fill"},
      Case{"gone and expired", {false, false, false, false, true}, "clock.badge.xmark"},
      Case{"not downloaded", {}, "arrow.down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(videoNoteIcon(c.in), QString::fromLatin1(c.icon));
  }
}

}  // namespace
}  // namespace kandro::notes
