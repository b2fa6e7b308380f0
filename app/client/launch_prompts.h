// The first-launch pass that asks for the app's permissions and then invites
// the user to switch on the share tool.
//
// The platform's questions and the alert are behind `LaunchPromptPlatform`,
// which the UI layer fills. On desktop Linux microphone and camera need no
// permission and notifications need no authorisation, so
// `DesktopLaunchPlatform` answers "granted" at once and has no settings page
// for share targets (the prompt is then not shown).
//
// Thread safety: main thread only. Answers of the platform must arrive on the
// main thread; a pass whose LaunchPrompts was destroyed stops quietly.
#pragma once

#include <functional>

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace kandro::app {

enum class NotificationAuthorization { notDetermined, denied, authorized, provisional };

class LaunchPromptPlatform {
 public:
  virtual ~LaunchPromptPlatform() = default;

  // Each question answers once, later or at once, on the main thread.
  virtual void requestMicrophone(std::function<void(bool granted)> answer) = 0;
  virtual void requestCamera(std::function<void(bool granted)> answer) = 0;
  virtual void requestNotifications(std::function<void(bool granted)> answer) = 0;

  virtual bool microphoneGranted() = 0;
  virtual bool cameraAuthorized() = 0;
  virtual void notificationStatus(std::function<void(NotificationAuthorization)> answer) = 0;

  // The page that lists share targets; invalid when the desktop has none.
  virtual QUrl shareExtensionSettingsUrl() = 0;
  // A modal alert; answers the index of the chosen button.
  virtual int showAlert(const QString& title, const QString& message,
                        const QStringList& buttons) = 0;
  virtual void openUrl(const QUrl& url) = 0;
};

// Linux desktop answers: nothing to grant, no share-target settings page.
// Alerts and URLs do nothing until the UI layer overrides them.
class DesktopLaunchPlatform : public LaunchPromptPlatform {
 public:
  void requestMicrophone(std::function<void(bool)> answer) override { answer(true); }
  void requestCamera(std::function<void(bool)> answer) override { answer(true); }
  void requestNotifications(std::function<void(bool)> answer) override { answer(true); }
  bool microphoneGranted() override { return true; }
  bool cameraAuthorized() override { return true; }
  void notificationStatus(std::function<void(NotificationAuthorization)> answer) override {
    answer(NotificationAuthorization::authorized);
  }
  QUrl shareExtensionSettingsUrl() override { return {}; }
  int showAlert(const QString&, const QString&, const QStringList&) override { return -1; }
  void openUrl(const QUrl&) override {}
};

class LaunchPrompts : public QObject {
  Q_OBJECT

 public:
  using SettingsFactory = std::function<std::unique_ptr<QSettings>()>;
  using AuthorizationSink = std::function<void(bool granted)>;

  // `platform` must outlive this object. `onNotificationAuthorization` gets
  // the notification answer (the push service logs it and registers).
  // `userSettings` defaults to the user settings file.
  LaunchPrompts(LaunchPromptPlatform& platform, AuthorizationSink onNotificationAuthorization,
                SettingsFactory userSettings = {}, QObject* parent = nullptr);

  // Once per installation: sets the flag, then queues the pass on the main
  // thread without waiting for it.
  void askPermissionsOnce();
  // Microphone, then camera (each waited for), then notifications (not
  // waited for), then the share prompt. `done` runs after the prompt.
  void requestAllPermissions(std::function<void()> done = {});
  void showShareExtensionPrompt();
  // The localised names of missing permissions: microphone, camera,
  // notifications, in that order.
  void missingPermissions(std::function<void(QStringList)> done);

 private:
  LaunchPromptPlatform& platform_;
  AuthorizationSink onNotificationAuthorization_;
  SettingsFactory userSettings_;
};

}  // namespace kandro::app
