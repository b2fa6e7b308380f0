// The sheets the screen drives from its own state: the GIF forward sheet
// opens a moment after the media picker closed and sends the GIF to the
// picked chat; the report of a row is made from the stored message.
#include <gtest/gtest.h>

#include <array>

#include "app/chat/detail/chat_screen_test_support.h"

namespace kandro::chat {
namespace {

using MK = store::KandroChatMessage::MessageKind;

class SheetsTest : public testing::ChatScreenTest {
 protected:
  std::size_t rowsOf(const std::string& peer) {
    const auto chat = s().chats().chat(peer);
    return chat ? s().messages().messages(chat->id(), std::nullopt, 10).size() : 0;
  }
};

TEST(GifForward, TheExtensionDecidesInLowerCaseWhetherAClipIsSent) {
  struct Case {
    const char* path;
    bool video;
  };
  const std::array cases = {
      Case{"/tmp/a.gif", false},        Case{"/tmp/a.GIF", false},
      Case{"file:///tmp/b.Gif", false}, Case{"/tmp/clip.mp4", true},
      Case{"/tmp/clip.gif.mov", true},  Case{"/tmp/noextension", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChatScreenGifForward::forwardedGifIsVideo(c.path), c.video);
  }
}

TEST_F(SheetsTest, TheGifForwardSheetOpensLaterAndSendsOnlyToThePickedChat) {
  screen_->gifForward()->requestGifForward("file:///tmp/party.mp4");
  // The picker closes first; the sheet waits for it.
  EXPECT_EQ(screen_->gifForward()->gifToForward(), "");
  ASSERT_EQ(delayed_.size(), 1u);
  EXPECT_EQ(delayed_[0].first, ChatScreenGifForward::kGifForwardDelay);
  EXPECT_EQ(ChatScreenGifForward::kGifForwardDelay, std::chrono::milliseconds(400));
  delayed_[0].second();
  EXPECT_EQ(screen_->gifForward()->gifToForward(), "/tmp/party.mp4");

  screen_->gifForward()->forwardGIF("carol");
  ASSERT_EQ(rowsOf("carol"), 1u);
  const auto row =
      s().messages().messages(s().chats().chat("carol")->id(), std::nullopt, 1).front();
  EXPECT_EQ(row->kind(), MK::media);
  EXPECT_EQ(row->mediaType(), "video");
  EXPECT_FALSE(row->body().has_value());
  // The open chat is untouched.
  EXPECT_EQ(rowsOf("bob"), 0u);

  screen_->gifForward()->dismissGifForward();
  EXPECT_EQ(screen_->gifForward()->gifToForward(), "");
  // Nothing waits any more: a late pick sends nothing.
  screen_->gifForward()->forwardGIF("carol");
  EXPECT_EQ(rowsOf("carol"), 1u);
}

TEST_F(SheetsTest, AReportIsMadeFromTheStoredMessageAndNotForOneThatIsGone) {
  auto m = addMessage(*chat_, "w9", 10, MK::text, false, "bob");
  m->setForwardedOriginalSenderId(std::string("carol"));
  ASSERT_TRUE(ctx().save().ok());
  const QVariantMap subject =
      screen_->rowActions()->reportSubject(QString::fromStdString(m->id().toString()));
  EXPECT_EQ(subject.value("target").toString(), "message");
  EXPECT_EQ(subject.value("user").toString(), "carol");
  EXPECT_EQ(subject.value("room").toString(), "");
  EXPECT_EQ(subject.value("messageId").toString(), "w9");
  EXPECT_FALSE(subject.value("canLeave").toBool());
  EXPECT_TRUE(screen_->rowActions()
                  ->reportSubject(QString::fromStdString(store::Uuid::random().toString()))
                  .isEmpty());
}

}  // namespace
}  // namespace kandro::chat
