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
