// Qt Quick Test entry for the settings screens: registers the test double
// of the chat view model and keeps every setting inside a temporary folder.
// With KANDRO_SHOTS naming a folder the tests save their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/account/test_surfaces.h"
#include "app/client/app_notifications.h"
#include "app/client/private_home.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

// What the tests read of the process: the picture folder, how often the
// about screen was asked for on the notification bus, and the sounds played.
class SettingsTestProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shots READ shots CONSTANT)
  Q_PROPERTY(int aboutPosts MEMBER aboutPosts_ NOTIFY aboutPostsChanged)
  Q_PROPERTY(QStringList played READ played)

 public:
  SettingsTestProbe() {
    connect(&kandro::app::AppNotifications::instance(), &kandro::app::AppNotifications::showAbout,
            this, [this] {
              ++aboutPosts_;
              emit aboutPostsChanged();
            });
  }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }
  QStringList played() const {
    QStringList names;
    for (const auto& p : *log) names << p.resource;
    return names;
  }

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> log =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();

 signals:
  void aboutPostsChanged();

 private:
  int aboutPosts_ = 0;
};

class SettingsScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterType<kandro::account::testing::FakeChatSurface>("Kandro.Testing", 1, 0,
                                                               "FakeChatSurface");
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSettings", &settings_);
    probe_ = std::make_unique<SettingsTestProbe>();
    kandro::sounds::NotificationSounds::setOutput(
        std::make_unique<kandro::sounds::testing::FakeSoundOutput>(probe_->log));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Probe", probe_.get());
  }

 private:
  QTemporaryDir home_;
  kandro::account::testing::TestSettings settings_;
  std::unique_ptr<SettingsTestProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(settings_screens, SettingsScreensSetup)
#include "settings_screens_test.moc"
