#include "app/client/launch_prompts.h"

#include <array>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "app/platform/app_language.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

// Records every question and lets the test answer them when it chooses.
class FakePlatform : public LaunchPromptPlatform {
 public:
  void requestMicrophone(std::function<void(bool)> answer) override {
    log.append("mic?");
    micAnswer = std::move(answer);
  }
  void requestCamera(std::function<void(bool)> answer) override {
    log.append("camera?");
    cameraAnswer = std::move(answer);
  }
  void requestNotifications(std::function<void(bool)> answer) override {
    log.append("notifications?");
    notificationsAnswer = std::move(answer);
  }
  bool microphoneGranted() override { return mic; }
  bool cameraAuthorized() override { return camera; }
  void notificationStatus(std::function<void(NotificationAuthorization)> answer) override {
    answer(notifications);
  }
  QUrl shareExtensionSettingsUrl() override { return settingsUrl; }
  int showAlert(const QString& title, const QString& message, const QStringList& buttons) override {
    log.append("alert");
    alertTitle = title;
    alertMessage = message;
    alertButtons = buttons;
    return choice;
  }
  void openUrl(const QUrl& url) override { log.append("open " + url.toString()); }

  QStringList log;
  std::function<void(bool)> micAnswer, cameraAnswer, notificationsAnswer;
  bool mic = true, camera = true;
  NotificationAuthorization notifications = NotificationAuthorization::authorized;
  QUrl settingsUrl{"settings://share-targets"};
  int choice = 1;
  QString alertTitle, alertMessage;
  QStringList alertButtons;
};

class LaunchPromptsTest : public testing::Test {
 protected:
  void SetUp() override {
    // English texts whatever the machine's language.
    setTranslationFolder(dir_.path());
  }
  void TearDown() override { setTranslationFolder(":/i18n"); }

  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(dir_.path() + "/user.ini", QSettings::IniFormat);
  }

  QTemporaryDir dir_;
  FakePlatform platform_;
  QList<bool> authorizations_;
};

TEST_F(LaunchPromptsTest, FirstLaunchSetsTheFlagBeforeAskingAndRunsThePassInOrder) {
  LaunchPrompts prompts(
      platform_, [this](bool g) { authorizations_.append(g); }, [this] { return settings(); });
  prompts.askPermissionsOnce();
  EXPECT_TRUE(settings()->value(app::stored::kAllPermissionsAsked.key).toBool());
  EXPECT_TRUE(platform_.log.isEmpty());  // queued, not run inline

  QDeadlineTimer deadline(30'000);
  while (!platform_.micAnswer && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_TRUE(platform_.micAnswer);
  EXPECT_EQ(platform_.log, QStringList{"mic?"});
  platform_.micAnswer(false);
  EXPECT_EQ(platform_.log, (QStringList{"mic?", "camera?"}));
  // Quitting here would not ask again: the flag is already set.
  platform_.cameraAnswer(true);
  // The prompt follows the camera answer without waiting for notifications.
  EXPECT_EQ(platform_.log, (QStringList{"mic?", "camera?", "notifications?", "alert"}));
  EXPECT_TRUE(authorizations_.isEmpty());
  platform_.notificationsAnswer(true);
  EXPECT_EQ(authorizations_, QList<bool>{true});

  EXPECT_EQ(platform_.alertTitle, "Share to Kandro");
  EXPECT_EQ(platform_.alertMessage,
            "To send files, photos and links from other apps straight to a Kandro chat, turn "
            "Kandro on in the list that opens.");
  EXPECT_EQ(platform_.alertButtons, (QStringList{"Open Settings", "Not Now"}));
}

TEST_F(LaunchPromptsTest, FlagAlreadySetAsksNothing) {
  settings()->setValue(app::stored::kAllPermissionsAsked.name(), true);
  LaunchPrompts prompts(platform_, {}, [this] { return settings(); });
  prompts.askPermissionsOnce();
  QCoreApplication::processEvents();
  EXPECT_TRUE(platform_.log.isEmpty());
}

TEST_F(LaunchPromptsTest, RequestingAgainDoesNotTouchTheFlag) {
  LaunchPrompts prompts(platform_, {}, [this] { return settings(); });
  bool done = false;
  prompts.requestAllPermissions([&] { done = true; });
  platform_.micAnswer(true);
  platform_.cameraAnswer(true);
  EXPECT_TRUE(done);
  EXPECT_FALSE(settings()->contains(app::stored::kAllPermissionsAsked.key));
}

TEST_F(LaunchPromptsTest, ShareExtensionPromptButtons) {
  struct Case {
    const char* name;
    QUrl url;
    int choice;
    QStringList log;
  };
  const std::array<Case, 3> kCases{{
      {"open settings",
       QUrl("settings://share-targets"),
       0,
       {"alert", "open settings://share-targets"}},
      {"not now", QUrl("settings://share-targets"), 1, {"alert"}},
      {"no settings page", QUrl(), 0, {}},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform_.log.clear();
    platform_.settingsUrl = c.url;
    platform_.choice = c.choice;
    LaunchPrompts prompts(platform_, {}, [this] { return settings(); });
    prompts.showShareExtensionPrompt();
    EXPECT_EQ(platform_.log, c.log);
  }
}

TEST_F(LaunchPromptsTest, MissingPermissions) {
  struct Case {
    const char* name;
    bool mic;
    bool camera;
    NotificationAuthorization notifications;
    QStringList want;
  };
  const std::array<Case, 4> kCases{{
      {"only microphone denied",
       false,
       true,
       NotificationAuthorization::provisional,
       {"Microphone"}},
      {"all granted", true, true, NotificationAuthorization::authorized, {}},
      {"all missing",
       false,
       false,
       NotificationAuthorization::denied,
       {"Microphone", "Camera", "Notifications"}},
      {"notifications undecided",
       true,
       true,
       NotificationAuthorization::notDetermined,
       {"Notifications"}},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform_.mic = c.mic;
    platform_.camera = c.camera;
    platform_.notifications = c.notifications;
    LaunchPrompts prompts(platform_, {}, [this] { return settings(); });
    std::optional<QStringList> got;
    prompts.missingPermissions([&](QStringList names) { got = names; });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(LaunchPromptsTest, DesktopPlatformHasNothingMissingAndNoPrompt) {
  DesktopLaunchPlatform desktop;
  LaunchPrompts prompts(
      desktop, [this](bool g) { authorizations_.append(g); }, [this] { return settings(); });
  bool done = false;
  prompts.requestAllPermissions([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(authorizations_, QList<bool>{true});
  std::optional<QStringList> missing;
  prompts.missingPermissions([&](QStringList names) { missing = names; });
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->isEmpty());
}

}  // namespace
}  // namespace kandro::app
