#include "app/root/badge_counts.h"

namespace kandro::root {

void BadgeCounts::chatsChanged() {
  const int unread = totalUnreadCount();
  if (unread != lastUnread_) {
    lastUnread_ = unread;
    emit countsChanged();
    updateDockBadge();
  }
}

void BadgeCounts::refreshMissedCalls() {
  const int n = sources_.missedCalls();
  if (n != unseenMissedCalls_) {
    unseenMissedCalls_ = n;
    emit countsChanged();
    updateDockBadge();
  }
}

void BadgeCounts::updateDockBadge() { sources_.setBadge(totalUnreadCount() + unseenMissedCalls_); }

}  // namespace kandro::root
