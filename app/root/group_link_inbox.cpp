#include "app/root/group_link_inbox.h"

#include "app/root/opened_group_link.h"

namespace kandro::root {

void GroupLinkInbox::follow() {
  if (OpenedGroupLink* holder = holder_()) {
    connect(holder, &OpenedGroupLink::opened, this, &GroupLinkInbox::take);
  }
}

void GroupLinkInbox::take() {
  OpenedGroupLink* holder = holder_();
  if (!holder) {
    return;
  }
  const auto link = holder->take();
  if (!link) {
    return;
  }
  beforeShowing_();
  link_ = *link;
  emit linkChanged();
  emit arrived();
}

void GroupLinkInbox::taken() {
  if (link_.isEmpty()) {
    return;
  }
  link_.clear();
  emit linkChanged();
}

}  // namespace kandro::root
