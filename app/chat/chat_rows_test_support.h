// A chat view model signed in as amy with a chat with bob, for the tests of
// what is done to stored messages (edits, reactions, deletions, forwards and
// reports): rows of any kind and age added to that chat, and the client's
// calls after the connect.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_test_support.h"

namespace kandro::chat::testing {

class ChatRowsTest : public ChatVmTest {
 protected:
  using MessageKind = store::KandroChatMessage::MessageKind;

  void SetUp() override {
    ChatVmTest::SetUp();
    connectAs(*vm_, "amy");
    chat_ = storage_.chats().ensureChat("bob");
  }
  store::MessagePtr add(MessageKind kind, bool outgoing, std::optional<std::string> wireId,
                        double ageSeconds = 10, std::string body = "hello") {
    auto row = store::KandroChatMessage::make(
        store::Uuid::random(), chat_->id(), kind, outgoing ? "amy" : "bob", outgoing,
        store::KandroChatMessage::FileState::idle,
        store::dateFromSeconds(store::secondsSince1970(store::now()) - ageSeconds));
    row->setBody(body);
    row->setMessageId(wireId);
    (void)storage_.messages().insertMessage(row, *chat_, true);
    return row;
  }
  // Waits until the client has made `n` calls after the connect.
  std::vector<std::string> callsAfterConnect(std::size_t n) {
    EXPECT_TRUE(waitUntil([&] { return actionCalls().size() >= n; }));
    drainEvents();
    return actionCalls();
  }
  std::vector<std::string> actionCalls() {
    std::vector<std::string> out;
    for (const auto& c : lastClient().calls()) {
      if (c != "connect") out.push_back(c);
    }
    return out;
  }
  store::ChatPtr chat_;
};

}  // namespace kandro::chat::testing
