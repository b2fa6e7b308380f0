// Joins the desktop notifications to the app's notifications: a logout there
// clears the stored device token and the badge, and a click on a
// notification that names a chat announces `openTappedChat` there.
//
// Thread safety: main thread only, where both live; the click is announced
// directly.
#pragma once

namespace kandro::app {

class AppNotifications;
class PushNotificationService;

// Both must outlive the joint (it ends with either of them).
void connectPushNotifications(PushNotificationService& service, AppNotifications& notices);

}  // namespace kandro::app
