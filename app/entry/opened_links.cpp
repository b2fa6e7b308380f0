#include "app/entry/opened_links.h"

#include "app/client/confirmation_link_routing.h"
#include "app/groups/group_link.h"
#include "app/root/opened_group_link.h"

namespace kandro::entry {

void openLink(const QString& link, root::OpenedGroupLink& groupLinks, app::AppNotifications& bus) {
  if (groups::GroupLink::parse(link)) {
    groupLinks.open(link);
    return;
  }
  app::handleConfirmationLink(bus, link);
}

}  // namespace kandro::entry
