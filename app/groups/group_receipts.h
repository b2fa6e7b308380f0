// `GroupReceipts`: the service's receipts ("sent") of what this device sent
// to a group or channel: each gives its row the service's sequence number
// and moves the chat's cursor.
//
// A receipt for a wire id no stored row carries yet is kept: the id of a
// post comes back from the SDK's send on a worker and reaches its row in a
// later turn of the event loop than the service's receipt can. Each kept
// receipt is tried again whenever a chat's messages change, for 30 seconds;
// at most 64 are kept, the oldest going first.
//
// Thread safety: main thread only. Its timers hold it through a QPointer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QObject>

#include "app/groups/group_context.h"

namespace kandro::groups {

class GroupReceipts : public QObject {
 public:
  explicit GroupReceipts(GroupContext& context);
  ~GroupReceipts() override;

  void markSent(const std::string& messageId, std::uint64_t seq);

 private:
  // Keeps a receipt that matched no row, to be tried again.
  void keepEarlySent(const std::string& messageId, std::uint64_t seq);
  void retryEarlySent();

  struct EarlySent {
    std::uint64_t seq = 0;
    std::uint64_t order = 0;
    state::TimerPtr expiry;
  };

  GroupContext& context_;
  store::StoreSubscription storeChanges_;
  std::map<std::string, EarlySent> earlySent_;
  std::uint64_t earlySentCount_ = 0;
};

}  // namespace kandro::groups
