// GroupReceipts: receipts of what this device sent, and those kept until
// their row carries the wire id.
#include "app/groups/group_receipts.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QPointer>

#include "app/client/app_notifications.h"

namespace kandro::groups {

GroupReceipts::GroupReceipts(GroupContext& context) : context_(context) {
  // A row that has just taken its wire id (a post whose send answered) is
  // announced with its chat's messages.
  storeChanges_.listen(context_.storage.announcements(), [this](const store::StoreChange& change) {
    for (std::size_t i = 0; i < change.chats.size() && !earlySent_.empty(); ++i) retryEarlySent();
  });
}

GroupReceipts::~GroupReceipts() = default;

void GroupReceipts::markSent(const std::string& messageId, std::uint64_t seq) {
  if (seq == 0 || seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  store::MessagePtr row = context_.storage.messages().message(messageId);
  if (!row && context_.hooks.ownFileCardById) row = context_.hooks.ownFileCardById(messageId);
  if (!row) {
    keepEarlySent(messageId, seq);
    return;
  }
  earlySent_.erase(messageId);
  row->setSeq(static_cast<std::int64_t>(seq));
  row->setPendingSince(std::nullopt);
  if (!row->messageId() && row->fileId() != std::optional<std::string>(messageId)) {
    row->setMessageId(messageId);
  }
  if (store::ChatPtr chat = context_.storage.chats().chat(row->chatId())) advanceCursor(*chat, seq);
  if (context_.hooks.onChatChanged) context_.hooks.onChatChanged(row->chatId());
}

void GroupReceipts::keepEarlySent(const std::string& messageId, std::uint64_t seq) {
  constexpr std::size_t kKept = 64;
  constexpr double kKeptSeconds = 30;
  if (earlySent_.count(messageId) == 0 && earlySent_.size() >= kKept) {
    // The oldest goes: receipts of what this device sends come one by one.
    auto oldest = std::min_element(earlySent_.begin(), earlySent_.end(), [](auto& a, auto& b) {
      return a.second.order < b.second.order;
    });
    earlySent_.erase(oldest);
  }
  EarlySent& kept = earlySent_[messageId];
  kept.seq = seq;
  kept.order = ++earlySentCount_;
  QPointer<GroupReceipts> self(this);
  kept.expiry = context_.clock.after(kKeptSeconds, [self, messageId] {
    if (self) self->earlySent_.erase(messageId);  // ends this timer's own handle
  });
}

void GroupReceipts::retryEarlySent() {
  std::vector<std::pair<std::string, std::uint64_t>> known;
  for (const auto& [id, kept] : earlySent_) {
    if (context_.storage.messages().message(id) ||
        (context_.hooks.ownFileCardById && context_.hooks.ownFileCardById(id))) {
      known.emplace_back(id, kept.seq);
    }
  }
  for (const auto& [id, seq] : known) markSent(id, seq);
}

}  // namespace kandro::groups
