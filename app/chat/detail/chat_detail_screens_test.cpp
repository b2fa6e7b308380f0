// Qt Quick Test entry for the open chat screen: a real chat view model and
// app state over a temporary store, and every setting inside a temporary
// folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/library/library_test_support.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_EncryptionPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatDetailPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SettingsPlugin)

class ChatDetailScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  // The runtime folder too: the screen's temporary copies stay in the test.
  void applicationAvailable() { kandro::media::testing::usePrivateTestHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::media::installMediaImageProvider(engine);
    fixture_ = std::make_unique<kandro::chat::testing::ChatDetailFixture>();
    // The chat store the screens' models take, as the app's start gives it.
    kandro::app::provideToEngine(*engine, &fixture_->storage());
    kandro::app::provideToEngine(*engine, &fixture_->marks());
    kandro::app::provideToEngine(*engine, &fixture_->status());
    // The notifications the fixture posts for the open screen.
    kandro::app::provideToEngine(*engine, &kandro::app::AppNotifications::instance());
    kandro::media::testing::giveMediaViewStandIns(*engine,
                                                  &kandro::app::AppNotifications::instance());
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
    kandro::app::giveServices(
        *engine, std::make_unique<kandro::contacts::ContactsServices>(fixture_->storage()));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestChat", fixture_.get());
  }
  void cleanupTestCase() { fixture_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<kandro::chat::testing::ChatDetailFixture> fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(chat_detail_screens, ChatDetailScreensSetup)
#include "chat_detail_screens_test.moc"
