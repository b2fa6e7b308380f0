#include "app/state/e2ee_marks_link.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"

namespace kandro::state {
namespace {

TEST(E2EEMarksLinkTest, ReportsWaitingMessagesAndTakesTheirMarks) {
  QTemporaryDir dir;
  app::E2EEMessageMarks marks(dir.filePath("marks.json"));
  app::E2EEStatus status;
  E2EEMarksLink link(marks, status);
  std::vector<std::string> reported;
  link.setOnWaitingMessage([&](const std::string& sender, const std::string& target,
                               const std::string& id, std::int64_t ts) {
    reported.push_back(sender + ">" + target + ":" + id + "@" + std::to_string(ts));
  });
  status.noteWaitingMessage("bob", "me", "w1", 42);
  EXPECT_EQ(reported, std::vector<std::string>{"bob>me:w1@42"});

  // True only for a mark that had shown a row; each mark is taken once.
  ASSERT_TRUE(marks.recordWaiting("row", true, "a"));
  ASSERT_TRUE(marks.recordWaiting("norow", false, "b"));
  EXPECT_TRUE(link.takeWaiting("row"));
  EXPECT_FALSE(link.takeWaiting("row"));
  EXPECT_FALSE(link.takeWaiting("norow"));
  EXPECT_FALSE(marks.isWaiting("norow"));
  EXPECT_FALSE(link.takeWaiting("none"));

  link.setOnWaitingMessage({});
  status.noteWaitingMessage("bob", "me", "w2", 43);
  EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
}  // namespace kandro::state
