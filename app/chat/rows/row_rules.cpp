#include "app/chat/rows/row_rules.h"
#include "app/chat/rows/message_menu_model.h"
#include "app/library/emoji_catalogue.h"

namespace kandro::chat {

bool isBubbleless(const QString& kind, const QString& mediaType, const QString& caption) {
  if (kind != QLatin1String("media")) return false;
  if (mediaType == QLatin1String("sticker") || mediaType == QLatin1String("video_note") ||
      mediaType == QLatin1String("voice")) {
    return true;
  }
  return mediaType == QLatin1String("gif") && caption.isEmpty();
}

TextElement textElement(const TextElementInput& in) {
  const bool pollEcho = in.pollQuestion && in.body.trimmed() == *in.pollQuestion;
  if (in.body.isEmpty() && in.hasWireId && in.waitingShown) return TextElement::waitingForKey;
  if (pollEcho || (in.body.isEmpty() && in.hasAttachments)) return TextElement::none;
  return TextElement::text;
}

RowRules* RowRules::create(QQmlEngine*, QJSEngine*) { return new RowRules; }

QString RowRules::emojiFamily() const {
  const QStringList& families = library::EmojiCatalog::fontFamilies();
  return families.isEmpty() ? QString() : families.first();
}

bool RowRules::isBubbleless(const QString& kind, const QString& mediaType,
                            const QString& caption) const {
  return chat::isBubbleless(kind, mediaType, caption);
}

}  // namespace kandro::chat

namespace kandro::chat {

QString RowRules::textElement(const QString& body, bool hasPoll, const QString& pollQuestion,
                              bool hasWireId, bool waitingShown, bool hasAttachments) const {
  const TextElementInput in{body, hasPoll ? std::optional<QString>(pollQuestion) : std::nullopt,
                            hasWireId, waitingShown, hasAttachments};
  switch (chat::textElement(in)) {
    case TextElement::waitingForKey:
      return QStringLiteral("waitingForKey");
    case TextElement::text:
      return QStringLiteral("text");
    case TextElement::none:
      return QStringLiteral("none");
  }
  return QStringLiteral("text");
}

QString RowRules::doubleTapReaction() const { return chat::doubleTapReaction(); }

}  // namespace kandro::chat
