#include "app/notes/video_note_rules.h"

#include <array>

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

}  // namespace
}  // namespace kandro::notes
