// The chat list's search against the real app state and chat view model
// over a store in a temporary folder: the service search the text starts and
// the people and channels it found.
#include "app/chat/chatlist/chat_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/chatlist/chat_list_test_support.h"

namespace kandro::chat {
namespace {

using testing::waitUntil;

class ChatSearchTest : public testing::ChatListFixture {
 protected:
  ChatSearch& search() { return *model_->search(); }
};

TEST_F(ChatSearchTest, ServerResultsLeaveOutSelfAndJoinedPeers) {
  addChat("bob", "Bob", 300);
  auto left = addChat("g-left", "Old", 200, "channel");
  left->setGroupState("left");
  addChat("g-in", "Inside", 100, "channel");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  search().setText("zzz");
  app::GroupInfoWire inside;
  inside.roomId = "g-in";
  app::GroupInfoWire leftRoom;
  leftRoom.roomId = "g-left";
  leftRoom.name = "Old";
  leftRoom.members = 12;
  appVM_->search().setResults({"me", "bob", "erin"}, {inside, leftRoom});
  EXPECT_EQ(search().foundPeople(), QStringList{"erin"});
  ASSERT_EQ(search().foundChannels().size(), 1);
  const auto channel = search().foundChannels().front().toMap();
  EXPECT_EQ(channel.value("roomId").toString(), "g-left");
  EXPECT_EQ(channel.value("initial").toString(), "O");
  EXPECT_EQ(channel.value("members").toInt(), 12);
  EXPECT_EQ(model_->contentState(), "list");

  // Not connected: a new text clears the results instead of searching.
  search().setText("zzzz");
  EXPECT_TRUE(appVM_->search().users().empty());
  EXPECT_TRUE(search().foundPeople().isEmpty());
  EXPECT_EQ(model_->contentState(), "noResults");
}

TEST_F(ChatSearchTest, TypingSendsOneSearchAfterAPauseWhileConnected) {
  std::vector<std::pair<std::int64_t, std::string>> searches;
  search().setSearchUsers(
      [&](std::int64_t handle, const std::string& text) { searches.emplace_back(handle, text); });
  model_->setGroupsSupportedQuery([](std::int64_t handle) { return handle == 7; });
  EXPECT_FALSE(model_->groupsSupported());
  chat::testing::sessionOf(*vm_).signIn().connect("pw");
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  EXPECT_TRUE(model_->groupsSupported());

  appVM_->search().setResults({"erin"}, {});
  // Two characters after trimming: no search, and the old results go.
  search().setText(" al \n");
  EXPECT_TRUE(appVM_->search().users().empty());
  // Characters count as the user sees them: two thumbs with a skin tone are
  // two, not four.
  appVM_->search().setResults({"erin"}, {});
  search().setText(QString::fromUtf8("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD"));
  EXPECT_TRUE(appVM_->search().users().empty());
  search().setText(" ali");
  search().setText(" alic ");
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0], (std::pair<std::int64_t, std::string>{7, "alic"}));
}

}  // namespace
}  // namespace kandro::chat
