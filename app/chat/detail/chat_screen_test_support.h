// A chat screen over the real store and chat view model for tests: a direct
// chat with "bob", its screen state (and screens of other chats), and the
// screens' delayed work held until the test runs it.
#pragma once

#include <memory>

#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/screen_state_test_support.h"

namespace kandro::chat::testing {

class ChatScreenTest : public ScreenStateTest {
 protected:
  void SetUp() override {
    ScreenStateTest::SetUp();
    chat_ = s().chats().ensureChat("bob");
    ASSERT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    screen_ = screenFor(*chat_);
    delayed_.clear();
  }

  void TearDown() override {
    screen_.reset();
    ScreenStateTest::TearDown();
  }

  store::ChatPtr chat_;
  std::unique_ptr<ChatDetailState> screen_;
};

}  // namespace kandro::chat::testing
