#include "app/chat/history/forwarded_batch_card.h"

#include <ctime>
#include <set>

namespace kandro::chat {
namespace {

using store::UIChatMessage;

std::string senderOf(const UIChatMessage::Kind& kind) {
  if (const auto* t = std::get_if<UIChatMessage::Text>(&kind)) return t->sender;
  if (const auto* f = std::get_if<UIChatMessage::FileNotif>(&kind)) return f->sender;
  if (const auto* m = std::get_if<UIChatMessage::Media>(&kind)) return m->info.sender;
  return {};
}

std::string localized(const Localize& localize, const std::string& key) {
  return localize ? localize(key) : key;
}

bool sameLocalDay(store::Date a, store::Date b) {
  const auto ta = static_cast<std::time_t>(store::secondsSince1970(a));
  const auto tb = static_cast<std::time_t>(store::secondsSince1970(b));
  std::tm la{};
  std::tm lb{};
  if (localtime_r(&ta, &la) == nullptr || localtime_r(&tb, &lb) == nullptr) return false;
  return la.tm_year == lb.tm_year && la.tm_yday == lb.tm_yday;
}

}  // namespace

std::string batchSender(const std::vector<UIChatMessage>& rows) {
  return rows.empty() ? std::string() : senderOf(rows.front().kind);
}

bool isOutgoingBatch(const std::vector<UIChatMessage>& rows, const std::string& selfId) {
  const std::string sender = batchSender(rows);
  return sender == "me" || (!selfId.empty() && sender == selfId);
}

bool showsNameLine(const std::vector<UIChatMessage>& rows, std::size_t i) {
  if (i == 0) return true;
  if (i >= rows.size()) return false;
  return rows[i].forwardedOriginalSenderId != rows[i - 1].forwardedOriginalSenderId;
}

bool isFromBatchSender(const UIChatMessage& row, const std::string& sender,
                       const std::string& selfId) {
  if (!row.forwardedOriginalSenderId) return false;
  const std::string& original = *row.forwardedOriginalSenderId;
  return original == sender || (sender == "me" && !selfId.empty() && original == selfId);
}

std::string forwardedBatchTitle(const std::vector<UIChatMessage>& rows, const Localize& localize) {
  std::set<std::string> names;
  for (const auto& r : rows) names.insert(r.forwardedFrom.value_or(std::string()));
  if (names.size() == 1 && rows.front().forwardedFrom && !rows.front().forwardedFrom->empty()) {
    return fillPlaceholders(localized(localize, "Forwarded from %@"),
                            {*rows.front().forwardedFrom});
  }
  return fillPlaceholders(localized(localize, "Forwarded \u00B7 %lld messages"),
                          {std::to_string(rows.size())});
}

std::string forwardedBatchFooter(const std::vector<UIChatMessage>& rows, const Localize& localize) {
  return fillPlaceholders(localized(localize, "%@ \u00B7 %@"),
                          {rows.empty() ? std::string() : rows.back().ts, batchSender(rows)});
}

std::string forwardedTimeText(store::Date date, store::Date now, const FormatTime& formatTime) {
  if (!formatTime) return {};
  return formatTime(date, !sameLocalDay(date, now));
}

std::string fillPlaceholders(std::string key, const std::vector<std::string>& values) {
  std::size_t from = 0;
  for (const std::string& value : values) {
    std::size_t at = std::string::npos;
    std::size_t width = 0;
    for (const char* mark : {"%@", "%lld"}) {
      const std::size_t found = key.find(mark, from);
      if (found < at) {
        at = found;
        width = std::char_traits<char>::length(mark);
      }
    }
    if (at == std::string::npos) break;
    key.replace(at, width, value);
    from = at + value.size();
  }
  return key;
}

}  // namespace kandro::chat
