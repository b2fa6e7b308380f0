#include "app/store/forwarded_origin.h"

#include <algorithm>
#include <cctype>

namespace kandro::store {
namespace {

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

void setForwardedOrigin(KandroChatMessage& row, const ForwardedMeta& origin) {
  row.setForwardedOriginalMessageId(origin.originalMessageId);
  row.setForwardedOriginalSenderId(origin.originalSenderId);
  row.setForwardedOriginalSenderName(origin.originalSenderName);
  row.setForwardedBatchId(origin.batchId);
  if (origin.originalTs) row.setForwardedOriginalTimestamp(dateFromMillis(*origin.originalTs));
}

std::optional<ForwardedMeta> storedForwardedOrigin(const KandroChatMessage& row) {
  if (!row.forwardedOriginalMessageId() || !row.forwardedOriginalSenderId()) return std::nullopt;
  ForwardedMeta meta{*row.forwardedOriginalMessageId(), *row.forwardedOriginalSenderId(),
                     row.forwardedOriginalSenderName(), row.forwardedBatchId(), std::nullopt};
  if (auto ts = row.forwardedOriginalTimestamp()) meta.originalTs = millisSince1970(*ts);
  return meta;
}

ForwardedMeta forwardOrigin(const KandroChatMessage& row,
                            const std::optional<std::string>& senderName,
                            const std::string& batchId) {
  ForwardedMeta meta;
  meta.originalMessageId = row.forwardedOriginalMessageId().value_or(
      row.messageId().value_or(upperCase(row.id().toString())));
  meta.originalSenderId = row.forwardedOriginalSenderId().value_or(row.senderKandroId());
  meta.originalSenderName =
      row.forwardedOriginalSenderName() ? row.forwardedOriginalSenderName() : senderName;
  meta.batchId = batchId;
  meta.originalTs = millisSince1970(row.forwardedOriginalTimestamp().value_or(row.timestamp()));
  return meta;
}

}  // namespace kandro::store
