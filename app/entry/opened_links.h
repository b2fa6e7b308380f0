// What the app does with a link it is started with or handed by a second
// start (the desktop's link handler starts `kandro <link>`): a group or
// channel invitation opens the join sheet, as a click on it in a chat does;
// any other link goes to the confirmation links.
//
// Thread safety: main thread only.
#pragma once

#include <QString>

namespace kandro::app {
class AppNotifications;
}

namespace kandro::root {
class OpenedGroupLink;
}

namespace kandro::entry {

// An invitation is held in `groupLinks` for the root to take; a confirmation
// link is announced on `bus`.
void openLink(const QString& link, root::OpenedGroupLink& groupLinks, app::AppNotifications& bus);

}  // namespace kandro::entry
