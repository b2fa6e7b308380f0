// `messageRowMap`: the QML view of one message row, the map that the row
// views read under the `message` role of `MessageListModel`.
//
// Keys (fixed; the row views are written against them): id, kind ("text",
// "fileNotif", "fileReady", "media", "system"), body, sender, senderName,
// isOutgoing, date, ts, isEdited, canEdit, wireId, deliveryMark ("pending",
// "sent", "delivered", "read", "notSent" or ""), sendFailure, forwardedFrom,
// caption, reactions (list of {emoji, count, mine}), fileName, fileSize,
// fileState ("idle", "downloading", "uploaded", "done"), localPath, hasQuote,
// quoteText, quoteSender, entitiesJson, and mediaType (media rows; "" else).
// Absent texts are "".
//
// Thread safety: a pure function; the Qt values it makes belong to the
// calling thread.
#pragma once

#include <string>

#include <QString>
#include <QVariantMap>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

// `selfId`: the own user id; a text or file row whose sender is that id, or
// "me", is outgoing.
QVariantMap messageRowMap(const store::UIChatMessage& row, const std::string& selfId);

// The raw text of a delivery mark, "" for none.
QString deliveryMarkText(const std::optional<store::DeliveryMark>& mark);

}  // namespace kandro::chat
