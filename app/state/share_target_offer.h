// `ShareTargetOffer`: the chats the share tool may send to, taken from each
// new chat list: every chat but channels and groups the user cannot write
// in. The list is written only when it changed.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "app/state/state_links.h"

namespace kandro::state {

class ShareTargetOffer {
 public:
  using Writer = std::function<void(const std::vector<ShareTarget>&)>;

  // `write` (optional) writes the share tool's targets file.
  explicit ShareTargetOffer(Writer write) : write_(std::move(write)) {}

  void offer(const std::vector<store::ChatPtr>& chats);
  // The chats last offered (empty until the first list).
  const std::vector<ShareTarget>& targets() const { return targets_; }

 private:
  Writer write_;
  std::vector<ShareTarget> targets_;
};

}  // namespace kandro::state
