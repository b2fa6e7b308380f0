#include "app/client/launch_prompts.h"

#include <QPointer>

#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {

LaunchPrompts::LaunchPrompts(LaunchPromptPlatform& platform,
                             AuthorizationSink onNotificationAuthorization,
                             SettingsFactory userSettings, QObject* parent)
    : QObject(parent),
      platform_(platform),
      onNotificationAuthorization_(std::move(onNotificationAuthorization)),
      userSettings_(userSettings ? std::move(userSettings) : SettingsFactory(&openUserSettings)) {}

void LaunchPrompts::askPermissionsOnce() {
  {
    auto settings = userSettings_();
    if (stored::read(*settings, stored::kAllPermissionsAsked)) {
      return;
    }
    // Set before anything is asked: quitting halfway must not ask again.
    stored::write(*settings, stored::kAllPermissionsAsked, true);
    settings->sync();
  }
  QMetaObject::invokeMethod(
      this, [this] { requestAllPermissions(); }, Qt::QueuedConnection);
}

void LaunchPrompts::requestAllPermissions(std::function<void()> done) {
  QPointer<LaunchPrompts> self(this);
  platform_.requestMicrophone([self, done](bool) {
    if (!self) {
      return;
    }
    self->platform_.requestCamera([self, done](bool) {
      if (!self) {
        return;
      }
      auto sink = self->onNotificationAuthorization_;
      self->platform_.requestNotifications([sink](bool granted) {
        if (sink) {
          sink(granted);
        }
      });
      self->showShareExtensionPrompt();
      if (done) {
        done();
      }
    });
  });
}

void LaunchPrompts::showShareExtensionPrompt() {
  const QUrl url = platform_.shareExtensionSettingsUrl();
  if (!url.isValid() || url.isEmpty()) {
    return;
  }
  const int chosen = platform_.showAlert(
      localizedString("Share to Kandro"),
      localizedString("To send files, photos and links from other apps straight to a Kandro "
                      "chat, turn Kandro on in the list that opens."),
      {localizedString("Open Settings"), localizedString("Not Now")});
  if (chosen == 0) {
    platform_.openUrl(url);
  }
}

void LaunchPrompts::missingPermissions(std::function<void(QStringList)> done) {
  QStringList missing;
  if (!platform_.microphoneGranted()) {
    missing.append(localizedString("Microphone"));
  }
  if (!platform_.cameraAuthorized()) {
    missing.append(localizedString("Camera"));
  }
  QPointer<LaunchPrompts> self(this);
  platform_.notificationStatus([self, missing, done](NotificationAuthorization status) mutable {
    if (!self) {
      return;
    }
    if (status != NotificationAuthorization::authorized &&
        status != NotificationAuthorization::provisional) {
      missing.append(localizedString("Notifications"));
    }
    if (done) {
      done(missing);
    }
  });
}

}  // namespace kandro::app
