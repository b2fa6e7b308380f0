// Qt Quick Test entry for the message list model's QML module.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/client/engine_services.h"
#include "app/platform/private_home.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_MessagesPlugin)

class MessageListQmlSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The chat store the screens' models take, as the app's start gives it.
    kandro::app::provideToEngine(*engine, &storage_);
  }

 private:
  QTemporaryDir home_;
  // The chat store the screens' models take.
  kandro::store::StorageService storage_;
};

QUICK_TEST_MAIN_WITH_SETUP(message_list_qml, MessageListQmlSetup)
#include "message_list_qml_test.moc"
