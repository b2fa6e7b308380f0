#include "app/receipts/receipt_watermarks.h"

#include <algorithm>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::chat {

ReceiptWatermarks::ReceiptWatermarks(
    const std::vector<std::shared_ptr<store::MessageEvent>>& events, const std::string& sender) {
  for (const auto& e : events) {
    if (e->kind() != "receipt" || e->senderKandroId() != sender) continue;
    if (e->text() == "played") continue;
    if (!e->targetTimestamp()) continue;
    const store::Date t = *e->targetTimestamp();
    if (e->text() == "read") {
      readUpTo = readUpTo ? std::max(*readUpTo, t) : t;
    }
    deliveredUpTo = deliveredUpTo ? std::max(*deliveredUpTo, t) : t;
  }
}

DeliveryMark ReceiptWatermarks::mark(store::Date messageTime, bool fallback,
                                     bool readCounts) const {
  if (readCounts && readUpTo && messageTime <= *readUpTo) return DeliveryMark::read;
  if (deliveredUpTo && messageTime <= *deliveredUpTo) return DeliveryMark::delivered;
  return fallback ? DeliveryMark::pending : DeliveryMark::sent;
}

std::set<std::string> playedMessageIds(
    const std::vector<std::shared_ptr<store::MessageEvent>>& events, const std::string& sender) {
  std::set<std::string> played;
  for (const auto& e : events) {
    if (e->kind() == "receipt" && e->senderKandroId() == sender && e->text() == "played") {
      played.insert(e->targetMessageId());
    }
  }
  return played;
}

std::optional<std::string> receiptId(const store::KandroChatMessage& row) {
  if (row.messageId()) return row.messageId();
  if (row.kind() == store::KandroChatMessage::MessageKind::fileNotif) return row.fileId();
  return std::nullopt;
}

bool isCompletedOutgoingFile(const store::KandroChatMessage& row) {
  return row.kind() == store::KandroChatMessage::MessageKind::fileNotif && row.isOutgoing() &&
         row.fileState() == store::KandroChatMessage::FileState::done;
}

bool readReceiptsEnabled() {
  // Read for every build of a chat's rows, so once per incoming message: the
  // thread's own handle, which opens no file.
  const QVariant v = app::userSettingsForReading().value(app::stored::kReadReceipts.name());
  // INI files keep Booleans as the words "true"/"false"; anything else is not
  // a Boolean and counts as on.
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString text = v.toString();
  if (text == "false") return false;
  return true;
}

}  // namespace kandro::chat
