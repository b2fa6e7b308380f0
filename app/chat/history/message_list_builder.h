// `ChatMessageList`: turns the stored messages of one chat into the rows that
// the open chat, the chat peek and the shared-media list render.
//
// It is the one place where a stored `KandroChatMessage` becomes a
// `UIChatMessage`: it picks the row kind, fills the fields, attaches the
// reaction chips, works out the delivery marks of outgoing messages from the
// peer's receipts, folds poll votes, replaces messages hidden by moderation
// with a notice line, names the senders of group and channel messages and
// puts the rows in display order. Every call reads the store again; nothing
// is cached between calls and nothing is written.
//
// What lives outside plain C++ (date formatting in the app language, the
// string tables, group notice texts, the downloads folder, the read-receipts
// setting) comes in through `RowEnvironment`, so the builder runs without Qt.
//
// Thread safety: a `ChatMessageList` is a value made for one call. It reads
// the store's live models, so it must run on the store's (main) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::chat {

// The builder's view of the world outside the store. Every member may stay
// unset; the defaults are noted beside each.
struct RowEnvironment {
  // A row's `ts` text. Unset: the local time as "YYYY-MM-DD HH:MM".
  std::function<std::string(store::Date)> formatTs;
  // Looks a string-table key up. Unset: the key itself is the text.
  std::function<std::string(const std::string& key)> localize;
  // The one-line text of a group or channel notice, from the message's
  // `systemKind`, `body` and sender. Unset: the body, else the system kind,
  // else the empty text.
  std::function<std::string(const std::optional<std::string>& systemKind,
                            const std::optional<std::string>& body, const std::string& sender)>
      systemLine;
  // Re-anchors a stored file path under the current downloads folder; no
  // value keeps the stored path. Unset: the stored path.
  std::function<std::optional<std::string>(const std::string& storedPath)> downloadsPath;
  // The current time (edit window, expired media). Unset: the clock.
  std::function<store::Date()> now;
  // The time a forwarded message was first sent, for a forward batch's
  // card: the short time, with the abbreviated date when `withDate`.
  // Unset: `formatTs`.
  std::function<std::string(store::Date, bool withDate)> formatForwardedTime;
  // The user's read-receipts setting (true when the user never changed it).
  bool readReceipts = true;
};

// The text shown in place of a message that moderation hides.
inline constexpr const char* kHiddenByModerationKey = "Hidden by Kandro's moderation";

struct ChatMessageList {
  // The chat whose rows are built (its id, peer id, kind and title are read).
  store::ChatPtr chat;
  // The own user id.
  std::string selfId;
  // The address-book contacts; they name the senders of group messages.
  std::vector<store::ContactPtr> contacts;
  // True when the chat is a channel that the own user owns or administers.
  bool managesChannel = false;
  // Rows the chat view model holds in memory (transfers in flight); appended
  // to a direct chat's stored rows. The chat peek passes none.
  std::vector<store::UIChatMessage> liveRows;
  // The store to read; must be set and configured.
  store::StorageService* storage = nullptr;
  RowEnvironment env;
  // When set, receives the store's error when the chat's messages cannot be
  // read (the rows are then the live rows only), and no value otherwise.
  std::optional<std::string>* readError = nullptr;

  // The rows of the newest `limit` stored messages (plus, in a direct chat,
  // the live rows) in display order: a direct chat by date, oldest first; a
  // group or channel by room sequence number, then messages without one by
  // date. A chat without messages gives its live rows (direct) or nothing.
  std::vector<store::UIChatMessage> rows(std::int64_t limit) const;

  // The rows of up to `limit` stored messages older than the stored message
  // of the row `oldestShown` (the first row of `rows`), in display order, without live
  // rows: with them in front, the rows are those of a larger `rows` limit.
  // Only a direct chat without live rows pages this way (a room's display
  // order is not its time order, and a live row may stand for a stored
  // one); no value otherwise, for a row that is not a stored message of the
  // chat, or when the store cannot be read.
  std::optional<std::vector<store::UIChatMessage>> olderRows(
      const store::UIChatMessage& oldestShown, std::int64_t limit) const;

  // The rows of these stored messages of the chat, built as `rows` builds
  // them, in display order, without live rows: a view brings the rows of
  // changed messages up to date with them.
  std::vector<store::UIChatMessage> rowsOf(std::vector<store::MessagePtr> messages) const;

  // One row per stored message of the chat that carries media or a file,
  // oldest first, without reactions or marks.
  std::vector<store::UIChatMessage> mediaRows() const;
};

// The file id of a row that is a file notice or a medium, else no value.
std::optional<std::string> rowFileId(const store::UIChatMessage& row);

}  // namespace kandro::chat
