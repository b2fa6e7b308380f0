#include "app/chat/receipt_watermarks.h"

#include <algorithm>

#include "app/chat/localized.h"
#include "app/client/app_paths.h"

namespace kandro::chat {

std::optional<PeerActivity> peerActivityFromRaw(std::int32_t raw) {
  if (raw >= 1 && raw <= 3) {
    return static_cast<PeerActivity>(raw);
  }
  return std::nullopt;
}

std::optional<PeerActivity> peerActivityFromWireCode(std::int32_t code) {
  const auto unsignedCode = static_cast<std::uint32_t>(code);
  if (unsignedCode == 0) {
    return std::nullopt;
  }
  if (unsignedCode <= 3) {
    return static_cast<PeerActivity>(unsignedCode);
  }
  return PeerActivity::typing;
}

QString label(PeerActivity activity) {
  switch (activity) {
    case PeerActivity::typing:
      return localized("typing…");
    case PeerActivity::recordingAudio:
      return localized("recording audio…");
    case PeerActivity::recordingVideo:
      return localized("recording video…");
  }
  return localized("typing…");
}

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

QString lastSeenPhrase(std::optional<PeerActivity> activity, bool online,
                       std::optional<QDateTime> lastSeen, const QDateTime& now) {
  if (activity) return label(*activity);
  if (online) return localized("online");
  if (!lastSeen) return localized("last seen a long time ago");
  const qint64 d = lastSeen->secsTo(now);
  if (d < 3600) return localized("last seen recently");
  const QDate seenDay = lastSeen->toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  if (seenDay == today) return localized("last seen today");
  if (seenDay == today.addDays(-1)) return localized("last seen yesterday");
  if (d < 604800) return localized("last seen this week");
  return localized("last seen a long time ago");
}

bool readReceiptsEnabled() {
  const QVariant v = app::openUserSettings()->value("readReceiptsEnabled");
  // INI files keep Booleans as the words "true"/"false"; anything else is not
  // a Boolean and counts as on.
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString text = v.toString();
  if (text == "false") return false;
  return true;
}

}  // namespace kandro::chat
