// `ChatComposer`: the chat's composer: the text being written with its
// formatting, the quote it answers, the drafts kept per chat while another
// chat is open, and the composer's send, through the text sends.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

#include "app/chat/message_payloads.h"

namespace kandro::chat {

class TextSending;

class ChatComposer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString inputText READ inputText NOTIFY inputChanged)
  // The composer's formatting, as the rich-text editor takes it.
  Q_PROPERTY(QVariantList inputEntities READ inputEntityList NOTIFY inputChanged)

 public:
  // `openChat` gives the open chat's peer id; `sending` outlives the
  // composer.
  ChatComposer(TextSending& sending, std::function<QString()> openChat);

  const QString& inputText() const { return inputText_; }
  const std::vector<TextEntity>& inputEntities() const { return inputEntities_; }
  std::vector<QuoteItem>& pendingQuote() { return pendingQuote_; }
  void setInput(const QString& text, const std::vector<TextEntity>& entities);
  // The plain message field's edit: the text without formatting entities; an
  // unchanged text keeps its entities.
  Q_INVOKABLE void setInputText(const QString& text);
  // The rich-text editor's edit: the text with its formatting.
  Q_INVOKABLE void setInputValue(const QString& text, const QVariantList& entities);
  QVariantList inputEntityList() const;
  RichTextValue composerValue() const;
  // Sends the composer's text, with its quote, to the open chat and empties
  // the composer.
  Q_INVOKABLE void sendComposedMessage();
  // Sends `value` in place of the composer's text, with the composer's quote,
  // to the open chat and empties the composer. A blank `value` sends nothing
  // and leaves the quote waiting.
  void send(const RichTextValue& value);

  // The open chat changes from `chat`: what is written is kept as its draft
  // (an empty composer drops the draft).
  void keepDraft(const QString& chat);
  // The open chat is `chat` now: its draft, or nothing, fills the composer.
  void restoreDraft(const QString& chat);

 signals:
  void inputChanged();

 private:
  TextSending& sending_;
  std::function<QString()> openChat_;
  std::map<QString, RichTextValue> drafts_;
  QString inputText_;
  std::vector<TextEntity> inputEntities_;
  std::vector<QuoteItem> pendingQuote_;
};

}  // namespace kandro::chat
