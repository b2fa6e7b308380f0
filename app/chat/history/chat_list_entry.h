// `ChatListEntry`: what a chat's message list shows in one place, either a
// message by itself or a forward batch, the run of consecutive rows that one
// forward action sent (they share `forwardBatchId`), drawn as one card.
//
// A batch's identity (`id`) is its `anchor`, the id of the row that joined it
// last in the input order, so a row added to the batch moves the identity
// along; a message entry's identity is its row's id. The rows of a batch are
// in the order of their origin dates (rows without one first), rows with
// equal dates in the order they joined.
//
// Thread safety: values and a pure function, safe from any thread.
#pragma once

#include <variant>
#include <vector>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

struct ChatListEntry {
  struct ForwardBatch {
    std::vector<store::UIChatMessage> rows;
    store::Uuid anchor;
    // The rows are compared before the anchors.
    friend bool operator==(const ForwardBatch&, const ForwardBatch&) = default;
  };
  std::variant<store::UIChatMessage, ForwardBatch> value;

  bool isBatch() const { return std::holds_alternative<ForwardBatch>(value); }
  const store::Uuid& id() const;
  // The rows the entry holds in display order: one for a message entry.
  const std::vector<store::UIChatMessage>& batchRows() const;
  // The message of a message entry; for a batch the row whose id is the
  // anchor.
  const store::UIChatMessage& identityRow() const;
  bool holds(const store::Uuid& rowId) const;

  // A message entry never equals a batch, even of that same one row.
  friend bool operator==(const ChatListEntry&, const ChatListEntry&) = default;

  // The entries of rows in display order, in that same order: each run of
  // consecutive rows of one batch becomes one batch entry standing where the
  // run's first row stood (a batch of one row included); every other row is
  // a message entry.
  static std::vector<ChatListEntry> entries(const std::vector<store::UIChatMessage>& rows);
};

}  // namespace kandro::chat
