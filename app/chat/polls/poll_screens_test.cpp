// Qt Quick Test entry for the poll card: every setting stays inside a
// temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/client/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_PollsPlugin)

class PollScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  }

 private:
  QTemporaryDir home_;
};

QUICK_TEST_MAIN_WITH_SETUP(poll_screens, PollScreensSetup)
#include "poll_screens_test.moc"
