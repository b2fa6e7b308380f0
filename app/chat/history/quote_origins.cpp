#include "app/chat/history/quote_origins.h"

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

struct Window {
  const std::vector<UIChatMessage>& rows;
  const WireIndex& index;
  const std::string& selfId;
};

// The quotes of `row` at nesting level `depth`; `budget` is what is left of
// the nested items the row may show.
std::vector<store::ShownQuote> quotesAt(const UIChatMessage& row, const Window& window, int depth,
                                        std::size_t& budget) {
  std::vector<store::ShownQuote> shown;
  if (!row.quote) return shown;
  const bool own = isOwnRow(row, window.selfId);
  for (const store::QuoteItem& item : *row.quote) {
    const auto it = window.index.find(item.messageId);
    const UIChatMessage* original = it == window.index.end() ? nullptr : &window.rows[it->second];
    shown.push_back(shownQuote(item, original, own, window.selfId));
    if (!original || depth >= kQuoteNestingLimit || !original->quote) continue;
    if (original->quote->size() > budget) continue;
    budget -= original->quote->size();
    shown.back().nested = quotesAt(*original, window, depth + 1, budget);
  }
  return shown;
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
  store::ShownQuote shown{
      item.messageId, item.senderName.value_or(item.senderId), false, item.text, false, {}};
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
    } else if (const auto* m = std::get_if<UIChatMessage::Media>(&original->kind);
               m && m->info.type != "voice") {
      shown.picture = store::ShownQuote::Picture{m->info.type, m->info.localPath.value_or(""),
                                                 m->info.thumb.value_or(store::Bytes{})};
    }
  }
  if (shown.fromSelf) shown.sender.clear();
  return shown;
}

std::vector<store::ShownQuote> shownQuotes(const UIChatMessage& row,
                                           const std::vector<UIChatMessage>& rows,
                                           const WireIndex& index, const std::string& selfId) {
  std::size_t budget = kNestedQuoteBudget;
  return quotesAt(row, {rows, index, selfId}, 0, budget);
}

std::vector<std::size_t> checkQuotes(std::vector<UIChatMessage>& rows, const std::string& selfId) {
  const WireIndex index = wireIndex(rows);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    UIChatMessage& row = rows[i];
    std::optional<std::vector<store::ShownQuote>> shown;
    if (row.quote) shown = shownQuotes(row, rows, index, selfId);
    if (shown == row.shownQuote) continue;
    row.shownQuote = std::move(shown);
    changed.push_back(i);
  }
  return changed;
}

}  // namespace kandro::chat::rowfold
