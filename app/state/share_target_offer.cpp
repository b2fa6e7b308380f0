#include "app/state/share_target_offer.h"

namespace kandro::state {

void ShareTargetOffer::offer(const std::vector<store::ChatPtr>& chats) {
  std::vector<ShareTarget> targets;
  for (const store::ChatPtr& chat : chats) {
    const store::ChatKind kind = chat->kind();
    if (kind == store::ChatKind::channel) continue;
    if (kind == store::ChatKind::group && !chat->canSend()) continue;
    targets.push_back(ShareTarget{chat->peerKandroId(), chat->title()});
  }
  if (targets == targets_) return;
  targets_ = std::move(targets);
  if (write_) write_(targets_);
}

}  // namespace kandro::state
