// The room history pages of the message list: which loader fetches them and
// which completions still reach the list.
#include "app/chat/messages/room_history_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/chat/chat_test_support.h"

namespace kandro::chat {
namespace {

using testing::waitUntil;

struct Fetches {
  std::vector<std::string> rooms;
  std::vector<std::function<void()>> done;
};

RoomHistoryPages::Loader recording(Fetches& fetches) {
  return [&fetches](const std::string& room, std::function<void()> done) {
    fetches.rooms.push_back(room);
    fetches.done.push_back(std::move(done));
  };
}

// A page ends in the list only while the chat it was asked for is open: a
// page of the chat before, or one that ends after the list is gone, is
// dropped, and the anchor is held only after a page that reached the list.
TEST(RoomHistoryPagesTest, OnlyPagesOfTheOpenChatReachTheList) {
  Fetches fetches;
  RoomHistoryPages pages;
  pages.setLoader(recording(fetches));
  auto list = std::make_unique<QObject>();
  int finished = 0;
  int held = 0;
  const auto fetch = [&](const std::string& room, bool reached) {
    pages.fetch(
        room, *list,
        [&, reached] {
          ++finished;
          return reached;
        },
        [&] { ++held; });
  };

  fetch("g-1", true);
  pages.nextChat();
  fetch("g-2", true);
  fetch("g-2", false);
  ASSERT_EQ(fetches.rooms, (std::vector<std::string>{"g-1", "g-2", "g-2"}));
  fetches.done[0]();
  EXPECT_EQ(finished, 0) << "the page of the chat before";
  fetches.done[2]();
  fetches.done[1]();
  EXPECT_EQ(finished, 2);
  ASSERT_TRUE(waitUntil([&] { return held > 0; }));
  EXPECT_EQ(held, 1) << "only the page that reached the list holds the anchor";

  fetch("g-2", true);
  list.reset();
  fetches.done[3]();
  EXPECT_EQ(finished, 2) << "the list is gone";
}

TEST(RoomHistoryPagesTest, TheWiringsOwnLoaderStaysWithoutAnAppState) {
  RoomHistoryPages pages;
  EXPECT_FALSE(pages.available());
  pages.followApp(nullptr);
  EXPECT_FALSE(pages.available());
  Fetches fetches;
  pages.setLoader(recording(fetches));
  pages.followApp(nullptr);
  EXPECT_TRUE(pages.available());
}

}  // namespace
}  // namespace kandro::chat
