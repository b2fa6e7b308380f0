// The quote waiting in the open chat's composer: made from a row or from the
// selection, dropped by its close button, and what the quote bar shows.
#include "app/chat/detail/chat_screen_quote.h"

#include <set>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_screen_selection.h"
#include "app/chat/detail/message_quote.h"
#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {

ChatScreenQuote::ChatScreenQuote(const ScreenChat& screen, QObject* parent,
                                 ChatScreenSelection& selection, std::function<void()> focusInput)
    : QObject(parent), screen_(screen), selection_(selection), focusInput_(std::move(focusInput)) {}

ChatViewModel* ChatScreenQuote::vm() const { return screen_.chatViewModel(); }

void ChatScreenQuote::quoteMessage(const QString& rowId, const QString& senderName) {
  if (!vm()) return;
  const auto id = store::Uuid::parse(rowId.toStdString());
  const auto rows = id ? screen_.storage().messages().messages(std::set<store::Uuid>{*id})
                       : decltype(screen_.storage().messages().messages(std::set<store::Uuid>{})){};
  selection_.cancelSelection();
  if (rows.empty() || !rows.front()) return;
  auto item =
      quoteItemOf(*rows.front(), vm()->session().selfId().toStdString(), senderName.toStdString());
  if (!item) return;
  quote({std::move(*item)});
}

void ChatScreenQuote::quote(std::vector<store::QuoteItem> items) {
  if (!vm()) return;
  vm()->composer()->pendingQuote() = std::move(items);
  emit pendingQuoteChanged();
  focusInput_();
}

QString ChatScreenQuote::pendingQuoteText() const {
  if (!vm() || vm()->composer()->pendingQuote().empty()) return {};
  return QString::fromStdString(vm()->composer()->pendingQuote().front().text);
}

QString ChatScreenQuote::pendingQuoteSender() const {
  if (!vm() || vm()->composer()->pendingQuote().empty()) return {};
  const auto& item = vm()->composer()->pendingQuote().front();
  return QString::fromStdString(item.senderName.value_or(item.senderId));
}

bool ChatScreenQuote::hasPendingQuote() const {
  return vm() && !vm()->composer()->pendingQuote().empty();
}

QStringList ChatScreenQuote::pendingQuoteLines() const {
  if (!vm()) return {};
  return quoteBarText(vm()->composer()->pendingQuote(), vm()->session().selfId().toStdString())
      .lines;
}

QString ChatScreenQuote::pendingQuoteMore() const {
  if (!vm()) return {};
  return quoteBarText(vm()->composer()->pendingQuote(), vm()->session().selfId().toStdString())
      .more;
}

void ChatScreenQuote::dropPendingQuote() {
  if (!vm() || vm()->composer()->pendingQuote().empty()) return;
  vm()->composer()->pendingQuote().clear();
  emit pendingQuoteChanged();
}

}  // namespace kandro::chat
