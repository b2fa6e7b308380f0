#include "app/chat/detail/message_quote.h"

#include <algorithm>
#include <cmath>

#include "app/text/emoji.h"
#include "app/texts/localized.h"
#include "internal/text/shown_file_name.h"

namespace kandro::chat {

namespace {

using MessageKind = store::KandroChatMessage::MessageKind;

std::string cut(const std::string& text) { return text::graphemePrefix(text, kQuoteTextLimit); }

std::string named(const char* key) { return localized(key).toStdString(); }

std::string mediaText(const store::KandroChatMessage& m) {
  const std::string type = m.mediaType().value_or("");
  const std::string body = m.body().value_or("");
  if (!body.empty()) return cut((type == "video" ? "🎥 " : "📷 ") + body);
  if (type == "video") return named("🎥 Video");
  if (type == "voice") return named("🎤 Voice message");
  if (type == "video_note") return named("📹 Video message");
  if (type == "sticker") return named("Sticker");
  if (type == "gif") return "GIF";
  return named("📷 Photo");
}

}  // namespace

std::string quoteText(const store::KandroChatMessage& message) {
  switch (message.kind().value_or(MessageKind::text)) {
    case MessageKind::fileNotif:
    case MessageKind::fileReady:
      return "📎 " + text::shownFileName(message.fileName().value_or(named("File")));
    case MessageKind::media:
      return mediaText(message);
    case MessageKind::text:
    case MessageKind::post:
    case MessageKind::system:
      break;
  }
  return cut(message.body().value_or(""));
}

std::optional<store::QuoteItem> quoteItemOf(const store::KandroChatMessage& message,
                                            const std::string& selfId,
                                            const std::string& senderName) {
  if (!message.messageId() || message.messageId()->empty()) return std::nullopt;
  store::QuoteItem item;
  item.messageId = *message.messageId();
  item.senderId = message.senderKandroId() == "me" ? selfId : message.senderKandroId();
  item.senderName = senderName;
  item.text = quoteText(message);
  const double seconds = message.timestamp().time_since_epoch().count();
  item.ts = static_cast<std::int64_t>(std::trunc(seconds * 1000.0));
  return item;
}

QString quoteSenderName(const store::QuoteItem& item, const std::string& selfId) {
  if (item.senderId == selfId) return localized("You");
  return QString::fromStdString(item.senderName.value_or(item.senderId));
}

QuoteBarText quoteBarText(const std::vector<store::QuoteItem>& items, const std::string& selfId) {
  QuoteBarText bar;
  const std::size_t shown = std::min(items.size(), kQuoteBarLines);
  for (std::size_t i = 0; i < shown; ++i) {
    bar.lines << localizedFilled(
        "%@: %@", {quoteSenderName(items[i], selfId), QString::fromStdString(items[i].text)});
  }
  if (items.size() > kQuoteBarLines) {
    bar.more = localizedFilled("and %lld more", {QString::number(items.size() - kQuoteBarLines)});
  }
  return bar;
}

}  // namespace kandro::chat
