// Joins the desktop notifications to the app's notifications: a logout there
// clears the stored device token and the badge. (A click on a notification
// goes from the desktop notifications to the root, which follows them.)
//
// Thread safety: main thread only, where both live.
#pragma once

namespace kandro::app {

class AppNotifications;
class PushNotificationService;

// Both must outlive the joint (it ends with either of them).
void connectPushNotifications(PushNotificationService& service, AppNotifications& notices);

}  // namespace kandro::app
