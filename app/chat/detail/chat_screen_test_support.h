// A chat screen over the real store and chat view model for tests: a direct
// chat with "bob", its screen state (and screens of other chats), and the
// screens' delayed work held until the test runs it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/state/app_state_test_support.h"

namespace kandro::chat::testing {

class ChatScreenTest : public state::testing::AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    ChatViewModelDeps deps;
    deps.storage = &s();
    chatVM_ = testing::makeChatWithSession(std::move(deps));
    sessionOf(*chatVM_).setSelfId("me");
    chat_ = s().ensureChat("bob");
    ASSERT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    screen_ = screenFor(*chat_);
    delayed_.clear();
  }

  // A screen of `chat` on the same view models and store.
  std::unique_ptr<ChatDetailState> screenFor(const store::Chat& chat) {
    auto screen = std::make_unique<ChatDetailState>();
    screen->setScheduler([this](std::chrono::milliseconds delay, std::function<void()> block) {
      delayed_.push_back({delay, std::move(block)});
    });
    screen->setStorage(&s());
    screen->setChatViewModel(chatVM_.get());
    screen->setAppViewModel(vm_.get());
    screen->setChatId(QString::fromStdString(chat.id().toString()));
    return screen;
  }

  void TearDown() override {
    screen_.reset();
    chatVM_.reset();
    AppStateTest::TearDown();
  }

  struct Delayed {
    std::chrono::milliseconds delay;
    std::function<void()> block;
  };
  // What the screen asked to run later, in order; nothing runs by itself.
  std::vector<Delayed> delayed_;
  std::unique_ptr<ChatViewModel> chatVM_;
  store::ChatPtr chat_;
  std::unique_ptr<ChatDetailState> screen_;
};

}  // namespace kandro::chat::testing
