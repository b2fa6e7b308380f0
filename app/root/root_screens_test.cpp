// Qt Quick Test entry for the main window's screens: registers the test
// doubles and keeps every setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/account/test_surfaces.h"
#include "app/client/private_home.h"
#include "app/root/test_root_surfaces.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class RootScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    using namespace kandro;
    qmlRegisterType<account::testing::FakeChatSurface>("Kandro.Testing", 1, 0, "FakeChatSurface");
    qmlRegisterType<root::testing::FakeAppSurface>("Kandro.Testing", 1, 0, "FakeAppSurface");
    qmlRegisterType<root::testing::FakeCallSurface>("Kandro.Testing", 1, 0, "FakeCallSurface");
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSettings", &settings_);
  }

 private:
  QTemporaryDir home_;
  kandro::account::testing::TestSettings settings_;
};

QUICK_TEST_MAIN_WITH_SETUP(root_screens, RootScreensSetup)
#include "root_screens_test.moc"
