// `StoreChangeEdits`: how the message list follows the store's change log
// (`MessageListModel`'s store notices). The log says which messages were
// written, removed or had their events changed since the rows were built;
// only their rows are built again, and those still in their edit window
// (they follow the clock), and they become the edits the section puts in
// place. Whatever the log cannot tell (receipts, shared media, an
// announcement with nothing logged, an older message moving into the window)
// asks for a rebuild instead.
//
// Thread safety: main thread only, like the store it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/history/message_section.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class StoreChangeEdits {
 public:
  // The rows were built with everything written up to `cursor`.
  void builtAt(std::uint64_t cursor) { cursor_ = cursor; }
  // Another chat: no rows built yet.
  void reset() { cursor_.reset(); }
  bool following() const { return cursor_.has_value(); }
  // The read-receipts setting the rows were last built with; it marks every
  // outgoing row.
  void builtWith(bool readReceipts) { builtReadReceipts_ = readReceipts; }
  bool builtReadReceipts() const { return builtReadReceipts_; }

  // The edits of what the store logged for `list`'s chat since the rows were
  // built, against the `shown` rows; none when the window must be built
  // again. The log is read up to now either way. Needs `following()`.
  std::optional<MessageSection::RowEdits> since(const ChatMessageList& list,
                                                const std::vector<store::UIChatMessage>& shown,
                                                store::StorageService& storage);

 private:
  std::optional<std::uint64_t> cursor_;
  bool builtReadReceipts_ = true;
};

}  // namespace kandro::chat
