#include <string>
#include <vector>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

class GroupSyncTest : public GroupServiceFixture {};

TEST_F(GroupSyncTest, ListOfTwoHundredFiftyAsksInfoInChunksAndGoesOnAfterAFailedOne) {
  bool finished = false;
  service_->refreshList([&] { finished = true; });
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "list");
  EXPECT_TRUE(service_->syncing());
  json groups = json::array();
  for (int i = 0; i < 250; ++i) {
    groups.push_back(
        {{"room_id", "g-" + std::to_string(i)}, {"type", "group"}, {"role", "member"}});
  }
  answer(1, {{"ok", true}, {"groups", groups}});
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].op, "info");
  EXPECT_EQ(sent_[1].rooms->size(), 100u);
  EXPECT_EQ(sent_[1].rooms->front(), "g-0");
  answer(2, {{"ok", true}, {"groups", {{{"room_id", "g-0"}, {"members", 4}}}}});
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].rooms->size(), 100u);
  EXPECT_EQ(sent_[2].rooms->front(), "g-100");
  answer(3, {{"ok", false}, {"error", "busy"}});
  // The third chunk (50 rooms) is not asked; the refresh goes on to the sync.
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[3].op, "sync");
  EXPECT_EQ(sent_[3].cursors->size(), 250u);
  EXPECT_EQ(logs_, std::vector<std::string>{"groups: info failed: busy"});
  EXPECT_EQ(storage_.chat(std::string("g-0"))->groupMembers(), 4);
  EXPECT_FALSE(storage_.chat(std::string("g-1"))->groupMembers()) << "the list sent no count";
  answer(4, {{"ok", true}});
  EXPECT_TRUE(finished);
  EXPECT_FALSE(service_->syncing());
}

TEST_F(GroupSyncTest, SyncThatAlwaysSaysMoreStopsAfterFiftyPasses) {
  store::ChatPtr chat = roomChat("g-1");
  chat->setCursorSeq(std::int64_t{9});
  chat->setCursorStream(std::int64_t{77});
  bool finished = false;
  service_->sync([&] { finished = true; });
  for (std::size_t n = 1; n <= 60 && !finished; ++n) {
    ASSERT_EQ(sent_.size(), n);
    ASSERT_EQ(sent_.back().op, "sync");
    answer(n, {{"ok", true}, {"more", true}, {"streams", {{"g-1", 77}}}});
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(sent_.size(), 50u);
  EXPECT_EQ(sent_.front().cursors->at("g-1"), (app::GroupCursor{9, 77, std::nullopt}));
  EXPECT_EQ(chat->cursorSeq(), 9) << "the same stream keeps the cursor";

  // A new stream stamp resets the cursor and paging before storing the stamp.
  chat->setHistoryDone(true);
  service_->sync({});
  answer(51, {{"ok", true}, {"streams", {{"g-1", 78}}}});
  EXPECT_FALSE(chat->cursorSeq());
  EXPECT_FALSE(chat->historyDone());
  EXPECT_EQ(chat->cursorStream(), 78);
}

TEST_F(GroupSyncTest, HistoryPagesKeepTheirCursorAndOnePageRunsAtATime) {
  store::ChatPtr chat = roomChat("g-1");
  std::optional<bool> more;
  service_->loadHistory("g-1", [&](bool m) { more = m; });
  bool second = true;
  service_->loadHistory("g-1", [&](bool m) { second = m; });
  EXPECT_FALSE(second) << "a page already in flight asks nothing";
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].limit, 50);
  EXPECT_FALSE(sent_[0].before);
  answer(1, {{"ok", true}, {"more", true}, {"before", {{"seq", 40}, {"stream_created", 5}}}});
  EXPECT_EQ(more, true);
  EXPECT_EQ(json::parse(*chat->historyBefore()), json({{"seq", 40}, {"stream_created", 5}}));
  service_->loadHistory("g-1", [&](bool m) { more = m; });
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].before, (app::GroupCursor{40, 5, std::nullopt}));
  answer(2, {{"ok", true}});
  EXPECT_EQ(more, false);
  EXPECT_EQ(chat->historyDone(), true);
  service_->loadHistory("g-1", [&](bool m) { more = m; });
  EXPECT_EQ(sent_.size(), 2u) << "no older history is left";
}

}  // namespace
}  // namespace kandro::groups
