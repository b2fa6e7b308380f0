// The `batch` role: the card of a forward batch, made once per entry value
// and kept until the entry changes.
#include <QVariantList>
#include <QVariantMap>

#include "app/chat/messages/app_row_environment.h"
#include "app/chat/messages/forwarded_batch_card.h"
#include "app/chat/messages/message_list_model.h"
#include "app/chat/messages/message_row_map.h"

namespace kandro::chat {

QVariant MessageListModel::batchMap(const ChatListEntry& entry) const {
  if (!entry.isBatch()) return {};
  if (batchMaps_.size() >= kKeptRowMaps && batchMaps_.count(entry.id()) == 0) batchMaps_.clear();
  auto [it, made] = batchMaps_.try_emplace(entry.id());
  if (!made) return it->second;

  const RowEnvironment env = rowEnvironment_ ? *rowEnvironment_ : appRowEnvironment();
  const std::string self = effectiveSelfId();
  const store::Date now = env.now ? env.now() : store::now();
  FormatTime formatTime = env.formatForwardedTime;
  if (!formatTime && env.formatTs) {
    formatTime = [format = env.formatTs](store::Date d, bool) { return format(d); };
  }
  const auto& rows = entry.batchRows();
  const std::string sender = batchSender(rows);
  QVariantList shown;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QVariantMap map = messageRowMap(rows[i], self);
    map.insert("showName", showsNameLine(rows, i));
    map.insert("fromBatchSender", isFromBatchSender(rows[i], sender, self));
    map.insert("forwardedTime", rows[i].forwardedOriginalDate
                                    ? QString::fromStdString(forwardedTimeText(
                                          *rows[i].forwardedOriginalDate, now, formatTime))
                                    : QString());
    shown.push_back(std::move(map));
  }
  QVariantMap card;
  card.insert("batchId",
              QString::fromStdString(rows.empty() ? std::string()
                                                  : rows.front().forwardBatchId.value_or("")));
  card.insert("isOutgoing", isOutgoingBatch(rows, self));
  card.insert("title", QString::fromStdString(forwardedBatchTitle(rows, env.localize)));
  card.insert("footer", QString::fromStdString(forwardedBatchFooter(rows, env.localize)));
  card.insert("rows", shown);
  it->second = card;
  return it->second;
}

}  // namespace kandro::chat
