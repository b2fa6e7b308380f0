#include "app/chat/chat_composer.h"

#include "app/chat/text_sending.h"

namespace kandro::chat {

ChatComposer::ChatComposer(TextSending& sending, std::function<QString()> openChat)
    : sending_(sending), openChat_(std::move(openChat)) {}

void ChatComposer::keepDraft(const QString& chat) {
  if (!inputText_.isEmpty()) {
    drafts_[chat] = RichTextValue{inputText_, inputEntities_};
  } else {
    drafts_.erase(chat);
  }
}

void ChatComposer::restoreDraft(const QString& chat) {
  if (auto it = drafts_.find(chat); it != drafts_.end()) {
    setInput(it->second.text, it->second.entities);
  } else {
    setInput(QString(), {});
  }
}

void ChatComposer::setInput(const QString& text, const std::vector<TextEntity>& entities) {
  bool changed = false;
  if (inputText_ != text) {
    inputText_ = text;
    changed = true;
  }
  if (inputEntities_ != entities) {
    inputEntities_ = entities;
    changed = true;
  }
  if (changed) emit inputChanged();
}

void ChatComposer::setInputText(const QString& text) {
  if (text == inputText_) return;
  setInput(text, {});
}

void ChatComposer::setInputValue(const QString& text, const QVariantList& entities) {
  setInput(text, text::entitiesFromVariant(entities));
}

QVariantList ChatComposer::inputEntityList() const {
  return text::entitiesToVariant(inputEntities_);
}

RichTextValue ChatComposer::composerValue() const {
  return RichTextValue{inputText_, inputEntities_};
}

void ChatComposer::sendComposedMessage() { send(composerValue()); }

void ChatComposer::send(const RichTextValue& value) {
  const std::string text = value.text.toStdString();
  const auto entities = value.entities;
  const QString to = openChat_();
  setInput(QString(), {});
  if (text.empty()) return;
  const auto quotes = std::move(pendingQuote_);
  pendingQuote_.clear();
  if (to.isEmpty()) return;
  const std::string wire = quotingWireText(quotes, text);
  sending_.sendText(to, wire, text, std::nullopt, quotes, entities, std::nullopt);
}

}  // namespace kandro::chat
