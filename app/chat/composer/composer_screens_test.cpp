// Qt Quick Test entry for the composer: a real chat view model as `Fixture`,
// and every setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/chat/composer/composer_fixture.h"
#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)

class ComposerScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The chat store the screens' models take, as the app's start gives it.
    kandro::app::provideToEngine(*engine, &storage_);
    kandro::media::testing::giveMediaViewStandIns(*engine);
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
    fixture_ = std::make_unique<kandro::chat::testing::ComposerFixture>();
    kandro::app::lendSingleton(*engine, fixture_->sendKey());
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Fixture", fixture_.get());
  }
  void cleanupTestCase() { fixture_.reset(); }

 private:
  QTemporaryDir home_;
  // The chat store the screens' models take.
  kandro::store::StorageService storage_;
  std::unique_ptr<kandro::chat::testing::ComposerFixture> fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(composer_screens, ComposerScreensSetup)
#include "composer_screens_test.moc"
