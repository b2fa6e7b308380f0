#include "app/chat/detail/chat_screen_list.h"

#include <gtest/gtest.h>

#include "app/chat/detail/screen_state_test_support.h"

namespace kandro::chat {
namespace {

class ListTest : public testing::ScreenStateTest {};

TEST_F(ListTest, OlderPagesAreArmedAfterTheDelayEvenWhenLeftBefore) {
  auto chat = addChat("alice");
  auto screen = screenFor(*chat);
  screen->open();
  EXPECT_FALSE(screen->list()->olderArmed());
  ASSERT_EQ(delayed_.size(), 1u);
  EXPECT_EQ(delayed_[0].first, std::chrono::milliseconds(800));
  screen->leave();
  runDelayed();
  EXPECT_TRUE(screen->list()->olderArmed());

  // Opening again disarms until the next delay has passed.
  screen->open();
  EXPECT_FALSE(screen->list()->olderArmed());
  EXPECT_FALSE(screen->list()->openedAtNewest());
  // The screen may be gone by the time the delay ends.
  screen.reset();
  runDelayed();
}

}  // namespace
}  // namespace kandro::chat
