#include "app/chat/messages/forwarded_batch_map.h"

#include <QString>
#include <QVariantList>

#include "app/chat/history/forwarded_batch_card.h"
#include "app/chat/messages/message_row_map.h"

namespace kandro::chat {

QVariantMap forwardedBatchMap(const std::vector<store::UIChatMessage>& rows,
                              const std::string& selfId, const RowEnvironment& env,
                              const app::E2EEMessageMarks* marks) {
  const store::Date now = env.now ? env.now() : store::now();
  FormatTime formatTime = env.formatForwardedTime;
  if (!formatTime && env.formatTs) {
    formatTime = [format = env.formatTs](store::Date d, bool) { return format(d); };
  }
  const std::string sender = batchSender(rows);
  QVariantList shown;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QVariantMap map = messageRowMap(rows[i], selfId, marks);
    map.insert("showName", showsNameLine(rows, i));
    map.insert("fromBatchSender", isFromBatchSender(rows[i], sender, selfId));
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
  card.insert("isOutgoing", isOutgoingBatch(rows, selfId));
  card.insert("title", QString::fromStdString(forwardedBatchTitle(rows, env.localize)));
  card.insert("footer", QString::fromStdString(forwardedBatchFooter(rows, env.localize)));
  card.insert("rows", shown);
  return card;
}

}  // namespace kandro::chat
