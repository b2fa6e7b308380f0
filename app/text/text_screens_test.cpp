// Qt Quick Test entry for the formatted text item and its link sheet.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Kandro_TextPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class TextScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(text_screens, TextScreensSetup)
#include "text_screens_test.moc"
