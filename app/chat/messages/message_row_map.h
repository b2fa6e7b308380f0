// `messageRowMap`: the QML view of one message row, the map that the row
// views read under the `message` role of `MessageListModel`, and
// `messageRowField`, one value of it (the model's typed roles).
//
// Keys (fixed; the row views are written against them): id, kind ("text",
// "fileNotif", "fileReady", "media", "system"), body, sender, senderName,
// isOutgoing, date, ts, isEdited, canEdit, wireId, deliveryMark ("pending",
// "sent", "delivered", "read", "notSent" or ""), sendFailure, forwardedFrom,
// caption, reactions (list of {emoji, count, mine}), fileName, fileSize,
// fileState ("idle", "downloading", "uploaded", "done"), localPath, hasQuote,
// quoteText, quoteSender (of the first quoted message, checked against the
// loaded rows: see quote_origins.h), entities (the text's formatting, a list of
// {type, offset, length, url?} in list order), mediaType (media rows; ""
// else),
// actionCard (the message's action card as {of, items: [{id, title,
// destructive}]}, destructive only where the card sets it; null without a
// card), and the encryption marks of the row's wire id in the given
// E2EEMessageMarks (all false without): waitingShown (a waiting mark that shows a row), keyLost
// (that mark is lost) and notEncrypted (the id is suspect); all three false
// without a wire id; quoteFromSelf (the first quoted message is the user's
// own: the view names it "You" and quoteSender is ""), quoteVerified (false:
// a peer's quote whose original is not loaded) and quotes (every quoted
// message as {messageId, sender, fromSelf, text, verified, nested}, where
// nested lists the quotes of the loaded original the same way, and a loaded
// original shown as a picture adds picture {type, localPath, thumb}). The file and
// media fields: fileId (file and media rows), and of media rows mediaWidth,
// mediaHeight and durationMs (-1 when unknown), thumb (the embedded thumbnail
// as base64url, "" for none), expired, uploadFailed and spoiler; unheard (a
// received voice or video note this device has not played). The poll of a
// post: hasPoll, pollQuestion ("" without a poll) and poll (the card's state
// map of poll_maps.h; null without a poll). The pictures and videos of a
// post: attachments, in display order, each {fileId, type, mediaWidth,
// mediaHeight, durationMs, thumb, localPath, isOutgoing, expired,
// uploadFailed, spoiler} as the media fields above (an empty list for any
// other row). Absent texts are "".
//
// Thread safety: any thread; it reads only the row and the marks (which lock
// for themselves). The Qt values it makes belong to the calling thread.
#pragma once

#include <array>
#include <string>

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "app/store/ui_chat_message.h"

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

// The fields of a row, in the order of `kMessageFieldNames`.
enum class MessageField {
  id,
  kind,
  body,
  sender,
  senderName,
  isOutgoing,
  date,
  ts,
  isEdited,
  canEdit,
  wireId,
  deliveryMark,
  sendFailure,
  forwardedFrom,
  caption,
  reactions,
  fileName,
  fileSize,
  fileState,
  localPath,
  hasQuote,
  quoteText,
  quoteSender,
  entities,
  mediaType,
  actionCard,
  waitingShown,
  keyLost,
  notEncrypted,
  fileId,
  mediaWidth,
  mediaHeight,
  durationMs,
  thumb,
  expired,
  uploadFailed,
  spoiler,
  quoteFromSelf,
  quoteVerified,
  quotes,
  hasPoll,
  pollQuestion,
  poll,
  unheard,
  attachments,
};

// The map key (and list model role name) of each field.
inline constexpr std::array<const char*, 45> kMessageFieldNames = {
    "id",           "kind",          "body",          "sender",
    "senderName",   "isOutgoing",    "date",          "ts",
    "isEdited",     "canEdit",       "wireId",        "deliveryMark",
    "sendFailure",  "forwardedFrom", "caption",       "reactions",
    "fileName",     "fileSize",      "fileState",     "localPath",
    "hasQuote",     "quoteText",     "quoteSender",   "entities",
    "mediaType",    "actionCard",    "waitingShown",  "keyLost",
    "notEncrypted", "fileId",        "mediaWidth",    "mediaHeight",
    "durationMs",   "thumb",         "expired",       "uploadFailed",
    "spoiler",      "quoteFromSelf", "quoteVerified", "quotes",
    "hasPoll",      "pollQuestion",  "poll",          "unheard",
    "attachments",
};
static_assert(kMessageFieldNames.size() == static_cast<std::size_t>(MessageField::attachments) + 1);

// One field of the row, the value its map holds under that key; made
// without the map.
QVariant messageRowField(const store::UIChatMessage& row, const std::string& selfId,
                         const app::E2EEMessageMarks* marks, MessageField field);

// `selfId`: the own user id; a text or file row whose sender is that id, or
// "me", is outgoing.
QVariantMap messageRowMap(const store::UIChatMessage& row, const std::string& selfId,
                          const app::E2EEMessageMarks* marks);

// The raw text of a delivery mark, "" for none.
QString deliveryMarkText(const std::optional<store::DeliveryMark>& mark);

}  // namespace kandro::chat
