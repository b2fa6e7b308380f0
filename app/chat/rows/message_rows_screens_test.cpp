// Qt Quick Test entry for the message rows: every setting stays inside a
// temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/client/private_home.h"
#include "app/media/view/media_image_provider.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)

class MessageRowsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::media::installMediaImageProvider(engine);
  }

 private:
  QTemporaryDir home_;
};

QUICK_TEST_MAIN_WITH_SETUP(message_rows_screens, MessageRowsSetup)
#include "message_rows_screens_test.moc"
