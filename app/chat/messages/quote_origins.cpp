#include "app/chat/messages/quote_origins.h"

#include <variant>

#include "app/text/emoji.h"

namespace kandro::chat::rowfold {
namespace {

using store::UIChatMessage;

// A quote shows at most this many characters of a quoted text.
constexpr std::size_t kQuotedCharacters = 500;

// The sender of a loaded row, as stored: own rows carry the own id or the
// local "me" placeholder.
const std::string* senderOf(const UIChatMessage& row) {
  if (const auto* t = std::get_if<UIChatMessage::Text>(&row.kind)) return &t->sender;
  if (const auto* n = std::get_if<UIChatMessage::FileNotif>(&row.kind)) return &n->sender;
  if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) return &m->info.sender;
  return nullptr;
}

bool isOwnRow(const UIChatMessage& row, const std::string& selfId) {
  if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) return m->info.isOutgoing;
  const std::string* sender = senderOf(row);
  return sender && (*sender == "me" || (!selfId.empty() && *sender == selfId));
}

}  // namespace

WireIndex wireIndex(const std::vector<UIChatMessage>& rows) {
  WireIndex index;
  index.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].wireId && !rows[i].wireId->empty()) index.try_emplace(*rows[i].wireId, i);
  }
  return index;
}

store::ShownQuote shownQuote(const store::QuoteItem& item, const UIChatMessage* original,
                             bool quotingIsOwn, const std::string& selfId) {
  store::ShownQuote shown{item.messageId, item.senderName.value_or(item.senderId), false, item.text,
                          false};
  if (original == nullptr) {
    shown.verified = quotingIsOwn;
    shown.fromSelf = quotingIsOwn && !selfId.empty() && item.senderId == selfId;
  } else {
    shown.verified = true;
    shown.fromSelf = isOwnRow(*original, selfId);
    if (const std::string* sender = senderOf(*original)) {
      shown.sender = original->senderName.value_or(*sender);
    }
    if (const auto* t = std::get_if<UIChatMessage::Text>(&original->kind)) {
      shown.text = text::graphemePrefix(t->body, kQuotedCharacters);
    }
  }
  if (shown.fromSelf) shown.sender.clear();
  return shown;
}

std::vector<std::size_t> checkQuotes(std::vector<UIChatMessage>& rows, const std::string& selfId) {
  const WireIndex index = wireIndex(rows);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    UIChatMessage& row = rows[i];
    std::optional<std::vector<store::ShownQuote>> shown;
    if (row.quote) {
      shown.emplace();
      const bool own = isOwnRow(row, selfId);
      for (const store::QuoteItem& item : *row.quote) {
        const auto it = index.find(item.messageId);
        shown->push_back(
            shownQuote(item, it == index.end() ? nullptr : &rows[it->second], own, selfId));
      }
    }
    if (shown == row.shownQuote) continue;
    row.shownQuote = std::move(shown);
    changed.push_back(i);
  }
  return changed;
}

}  // namespace kandro::chat::rowfold
