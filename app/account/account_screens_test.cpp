// Qt Quick Test entry for the sign-in screens: registers the test doubles
// and keeps every setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/account/test_surfaces.h"
#include "app/platform/app_paths.h"
#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)

class AccountScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterType<kandro::account::testing::FakeChatSurface>("Kandro.Testing", 1, 0,
                                                               "FakeChatSurface");
    qmlRegisterType<kandro::account::testing::FakeTermsSurface>("Kandro.Testing", 1, 0,
                                                                "FakeTermsSurface");
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSettings", &settings_);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestAnimations", &animations_);
  }

 private:
  QTemporaryDir home_;
  kandro::account::testing::TestSettings settings_;
  kandro::account::testing::TestAnimations animations_;
};

QUICK_TEST_MAIN_WITH_SETUP(account_screens, AccountScreensSetup)
#include "account_screens_test.moc"
