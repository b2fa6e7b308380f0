// The quote waiting in the composer over the real store and chat view
// model: a row's Quote replaces the waiting one and ends selection mode, a
// message the service does not know is not quoted, and the close button
// drops the quote.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/chat/detail/chat_screen_test_support.h"

namespace kandro::chat {
namespace {

using MK = store::KandroChatMessage::MessageKind;

class QuoteTest : public testing::ChatScreenTest {
 protected:
  QString textRow(const std::string& wire, double at, const std::string& body) {
    auto m = addMessage(*chat_, wire, at, MK::text, false, "bob");
    m->setBody(body);
    EXPECT_TRUE(ctx().save().ok());
    return QString::fromStdString(m->id().toString());
  }
};

TEST_F(QuoteTest, ARowsQuoteReplacesTheWaitingOneUntilItIsDropped) {
  const QString first = textRow("w1", 10, "first");
  const QString second = textRow("w2", 20, "second");
  const QString unsent = textRow("", 30, "not on the service");
  ChatScreenQuote* quote = screen_->composer()->quote();
  QSignalSpy changes(quote, &ChatScreenQuote::pendingQuoteChanged);

  screen_->selection()->setSelecting(true);
  quote->quoteMessage(first, "Bobby");
  EXPECT_FALSE(screen_->selection()->isSelecting());
  EXPECT_TRUE(screen_->composer()->isInputFocused());
  ASSERT_TRUE(quote->hasPendingQuote());
  EXPECT_EQ(quote->pendingQuoteText(), "first");
  EXPECT_EQ(quote->pendingQuoteSender(), "Bobby");
  EXPECT_EQ(quote->pendingQuoteLines(), QStringList{"Bobby: first"});
  EXPECT_EQ(quote->pendingQuoteMore(), "");

  quote->quoteMessage(second, "Bobby");
  EXPECT_EQ(quote->pendingQuoteText(), "second");
  ASSERT_EQ(chatVM_->composer()->pendingQuote().size(), 1u);

  // A message the service does not know (nor one that is gone) replaces
  // nothing, but selection mode still ends.
  const int before = changes.count();
  screen_->selection()->setSelecting(true);
  quote->quoteMessage(unsent, "Bobby");
  quote->quoteMessage(QString::fromStdString(store::Uuid::random().toString()), "Bobby");
  EXPECT_FALSE(screen_->selection()->isSelecting());
  EXPECT_EQ(quote->pendingQuoteText(), "second");
  EXPECT_EQ(changes.count(), before);

  quote->dropPendingQuote();
  EXPECT_FALSE(quote->hasPendingQuote());
  EXPECT_EQ(quote->pendingQuoteText(), "");
  EXPECT_TRUE(chatVM_->composer()->pendingQuote().empty());
  EXPECT_EQ(changes.count(), before + 1);
  // Nothing waits: dropping again tells nobody.
  quote->dropPendingQuote();
  EXPECT_EQ(changes.count(), before + 1);
}

}  // namespace
}  // namespace kandro::chat
