// `ChatScreenQuote`: the quote waiting in the open chat's composer
// (`ChatScreenComposer::quote`). The quoted items are the chat view model's
// (a send takes them along); this part makes them, drops them and says what
// the quote bar shows.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <functional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/store/row_types.h"

namespace kandro::chat {

class ScreenChat;
class ChatScreenSelection;
class ChatViewModel;

class ChatScreenQuote : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The quote of a ChatDetailState")
  // The first item's words and sender ("" while none waits).
  Q_PROPERTY(QString pendingQuoteText READ pendingQuoteText NOTIFY pendingQuoteChanged)
  Q_PROPERTY(QString pendingQuoteSender READ pendingQuoteSender NOTIFY pendingQuoteChanged)
  // The quote bar: whether anything is quoted, a "sender: words" line for
  // each of the first three items and the "and N more" line ("" for three
  // items or fewer).
  Q_PROPERTY(bool hasPendingQuote READ hasPendingQuote NOTIFY pendingQuoteChanged)
  Q_PROPERTY(QStringList pendingQuoteLines READ pendingQuoteLines NOTIFY pendingQuoteChanged)
  Q_PROPERTY(QString pendingQuoteMore READ pendingQuoteMore NOTIFY pendingQuoteChanged)

 public:
  // `selection` is the screen's and outlives this part; `focusInput` puts
  // the keyboard focus into the message field.
  ChatScreenQuote(const ScreenChat& screen, QObject* parent, ChatScreenSelection& selection,
                  std::function<void()> focusInput);

  QString pendingQuoteText() const;
  QString pendingQuoteSender() const;
  bool hasPendingQuote() const;
  QStringList pendingQuoteLines() const;
  QString pendingQuoteMore() const;

  // Makes the message `rowId` the composer's quote (replacing one waiting),
  // leaves selection mode and focuses the composer; a message the service
  // does not know is not quoted.
  Q_INVOKABLE void quoteMessage(const QString& rowId, const QString& senderName);
  // `items` become the composer's quote, replacing one waiting, and the
  // composer takes the focus.
  void quote(std::vector<store::QuoteItem> items);
  // The quote's close button: the composer sends without it.
  Q_INVOKABLE void dropPendingQuote();

 signals:
  void pendingQuoteChanged();

 private:
  ChatViewModel* vm() const;

  const ScreenChat& screen_;
  ChatScreenSelection& selection_;
  std::function<void()> focusInput_;
};

}  // namespace kandro::chat
