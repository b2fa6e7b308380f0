#include <string>
#include <vector>

#include "app/groups/group_service_fixture.h"
#include "app/platform/stored_settings.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

class GroupSyncTest : public GroupServiceFixture {};

TEST_F(GroupSyncTest, ListOfTwoHundredFiftyAsksInfoInChunksAndGoesOnAfterAFailedOne) {
  bool finished = false;
  service_->sync().refreshList([&] { finished = true; });
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "list");
  EXPECT_TRUE(service_->sync().syncing());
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
  EXPECT_EQ(storage_.chats().chat(std::string("g-0"))->groupMembers(), 4);
  EXPECT_FALSE(storage_.chats().chat(std::string("g-1"))->groupMembers())
      << "the list sent no count";
  answer(4, {{"ok", true}});
  EXPECT_TRUE(finished);
  EXPECT_FALSE(service_->sync().syncing());
}

TEST_F(GroupSyncTest, SyncThatAlwaysSaysMoreStopsAfterFiftyPasses) {
  store::ChatPtr chat = roomChat("g-1");
  chat->setCursorSeq(std::int64_t{9});
  chat->setCursorStream(std::int64_t{77});
  bool finished = false;
  service_->sync().sync([&] { finished = true; });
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
  service_->sync().sync({});
  answer(51, {{"ok", true}, {"streams", {{"g-1", 78}}}});
  EXPECT_FALSE(chat->cursorSeq());
  EXPECT_FALSE(chat->historyDone());
  EXPECT_EQ(chat->cursorStream(), 78);
}

TEST_F(GroupSyncTest, HistoryPagesKeepTheirCursorAndOnePageRunsAtATime) {
  store::ChatPtr chat = roomChat("g-1");
  std::optional<bool> more;
  service_->sync().loadHistory("g-1", [&](bool m) { more = m; });
  bool second = true;
  service_->sync().loadHistory("g-1", [&](bool m) { second = m; });
  EXPECT_FALSE(second) << "a page already in flight asks nothing";
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].limit, 50);
  EXPECT_FALSE(sent_[0].before);
  answer(1, {{"ok", true}, {"more", true}, {"before", {{"seq", 40}, {"stream_created", 5}}}});
  EXPECT_EQ(more, true);
  EXPECT_EQ(json::parse(*chat->historyBefore()), json({{"seq", 40}, {"stream_created", 5}}));
  service_->sync().loadHistory("g-1", [&](bool m) { more = m; });
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].before, (app::GroupCursor{40, 5, std::nullopt}));
  answer(2, {{"ok", true}});
  EXPECT_EQ(more, false);
  EXPECT_EQ(chat->historyDone(), true);
  service_->sync().loadHistory("g-1", [&](bool m) { more = m; });
  EXPECT_EQ(sent_.size(), 2u) << "no older history is left";
}

TEST_F(GroupSyncTest, ChannelPostsArePagedInAgainAfterARefreshUntilThatSucceededOnce) {
  store::ChatPtr news = roomChat("g-news", store::ChatKind::channel);
  news->setLastMessageAt(store::dateFromSeconds(1'600'000'300));
  news->setHistoryBefore(std::string(R"({"seq":3,"stream_created":1})"));
  news->setHistoryDone(true);
  store::ChatPtr talk = roomChat("g-talk", store::ChatKind::channel);
  talk->setLastMessageAt(store::dateFromSeconds(1'600'000'100));
  roomChat("g-old", store::ChatKind::channel)->setGroupState(std::string("left"));
  roomChat("g-team", store::ChatKind::group)
      ->setLastMessageAt(store::dateFromSeconds(1'600'000'200));

  // Answers the list and the sync of one refresh; the history requests that
  // follow are left to the caller.
  bool finished = false;
  auto refresh = [&] {
    finished = false;
    const std::size_t first = sent_.size() + 1;
    service_->sync().refreshList([&] { finished = true; });
    answer(first, {{"ok", true}, {"groups", json::array()}});
    ASSERT_EQ(sent_.size(), first + 1);
    ASSERT_EQ(sent_.back().op, "sync");
    answer(first + 1, {{"ok", true}});
  };
  auto settingSet = [] {
    return app::openUserSettings()->value(app::stored::kChannelPostsBackfilled.key).toBool();
  };

  // Newest channel first, each from its newest page; the second page fails.
  refresh();
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].op, "history");
  EXPECT_EQ(sent_[2].roomId, "g-news");
  EXPECT_FALSE(sent_[2].before) << "the stored cursor was reset";
  EXPECT_FALSE(news->historyDone());
  EXPECT_TRUE(service_->sync().syncing());
  answer(3, {{"ok", true}, {"more", true}, {"before", {{"seq", 40}, {"stream_created", 5}}}});
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[3].roomId, "g-talk");
  answer(4, {{"ok", false}, {"error", "busy"}});
  EXPECT_TRUE(finished);
  EXPECT_FALSE(service_->sync().syncing());
  EXPECT_FALSE(settingSet()) << "a channel without its page repeats the pass";
  EXPECT_FALSE(talk->historyBefore());
  EXPECT_FALSE(talk->historyDone());

  // The next refresh runs it again, and this time every page arrives.
  refresh();
  ASSERT_EQ(sent_.size(), 7u);
  EXPECT_EQ(sent_[6].roomId, "g-news");
  EXPECT_FALSE(sent_[6].before);
  answer(7, {{"ok", true}});
  ASSERT_EQ(sent_.size(), 8u);
  EXPECT_EQ(sent_[7].roomId, "g-talk");
  answer(8, {{"ok", true}, {"more", true}, {"before", {{"seq", 9}, {"stream_created", 5}}}});
  EXPECT_TRUE(finished);
  EXPECT_TRUE(settingSet());

  // Once done, never again; the left channel and the group were never asked.
  refresh();
  EXPECT_TRUE(finished);
  EXPECT_EQ(sent_.size(), 10u);
  for (const app::GroupOpPayload& p : sent_) {
    if (p.op != "history") continue;
    EXPECT_TRUE(p.roomId == "g-news" || p.roomId == "g-talk") << p.roomId.value_or("");
  }
}

TEST_F(GroupSyncTest, ABackfillWithoutChannelsSucceeds) {
  roomChat("g-team", store::ChatKind::group);
  std::optional<bool> ok;
  service_->sync().backfillChannelPosts([&](bool result) { ok = result; });
  EXPECT_EQ(ok, true);
  EXPECT_TRUE(sent_.empty());
}

// Rooms of the old "g_" form are gone from the service: a refresh deletes
// their chats with everything stored for them, before it asks for the list.
TEST_F(GroupSyncTest, ARefreshFirstDeletesTheChatsOfOldFormRooms) {
  std::vector<std::string> avatarsRemoved;
  GroupAvatarHooks avatars;
  avatars.remove = [&](const std::string& room) { avatarsRemoved.push_back(room); };
  service_->setAvatarHooks(std::move(avatars));

  store::ChatPtr oldGroup = roomChat("g_old");
  store::ChatPtr oldChannel = roomChat("g_news", store::ChatKind::channel);
  store::ChatPtr current = roomChat("g-new");
  // A person whose id happens to begin the same way keeps the chat.
  store::ChatPtr person = storage_.chats().ensureChat("g_ivan");
  for (const store::ChatPtr& chat : {oldGroup, current, person}) {
    context_->insert(store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text, "olga",
        false, store::KandroChatMessage::FileState::idle, clock_.now()));
  }
  storage_.events().insertEventIfNew(store::MessageEvent::make("g_old", "ev-1", "w1", "olga",
                                                               "delete", std::string("owner"),
                                                               std::nullopt, false, clock_.now()));
  storage_.saveChanges();
  const store::Uuid oldGroupId = oldGroup->id();

  service_->sync().refreshList({});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "list");
  EXPECT_EQ(chatsChanged_, 1);
  EXPECT_EQ(avatarsRemoved, (std::vector<std::string>{"g_old", "g_news"}));
  EXPECT_FALSE(storage_.chats().chat(std::string("g_old")));
  EXPECT_FALSE(storage_.chats().chat(std::string("g_news")));
  EXPECT_TRUE(storage_.messages().messages(oldGroupId, std::nullopt, 10).empty());
  EXPECT_TRUE(storage_.events().events(std::string("g_old")).empty());
  EXPECT_EQ(rows(*storage_.chats().chat(std::string("g-new"))).size(), 1u);
  EXPECT_EQ(rows(*storage_.chats().chat(std::string("g_ivan"))).size(), 1u);

  // Nothing of the old form left: the next refresh tells nobody.
  answer(1, {{"ok", false}, {"error", "busy"}});
  service_->sync().refreshList({});
  EXPECT_EQ(chatsChanged_, 1);
  EXPECT_EQ(avatarsRemoved.size(), 2u);
}

}  // namespace
}  // namespace kandro::groups
