// Qt Quick Test entry for the main window's screens: registers the test
// doubles (also as the app's models the main window reaches) and keeps every
// setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/account/test_surfaces.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/root/app_models.h"
#include "app/root/root_services_test_support.h"
#include "app/root/test_root_surfaces.h"
#include "app/settings/settings_services.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "app/store/store_damage_fixture.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RegistrationPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

// A store file with a zeroed page in the middle, opened the way the app's
// start opens it; its outcome for the notice test.
class DamagedHistory : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString reason MEMBER reason_ CONSTANT)
  Q_PROPERTY(bool readOnlyCopy MEMBER readOnlyCopy_ CONSTANT)
  Q_PROPERTY(int messageCount MEMBER messageCount_ CONSTANT)

 public:
  explicit DamagedHistory(const QString& folder) {
    namespace st = kandro::store;
    const std::filesystem::path file = folder.toStdString() + "/kandro.sqlite";
    if (!st::testing::writeHistory(file)) return;
    st::testing::zeroMiddlePage(file);
    st::ModelContainerOptions options;
    options.systemLog = [](const std::string&) {};
    auto container = st::makeSharedModelContainer(file, options);
    if (!container.ok()) return;
    reason_ = QString::fromStdString((*container)->historyUnavailableReason().value_or(""));
    readOnlyCopy_ = (*container)->isReadOnlyCopy();
    auto rows = (*container)->mainContext()->fetch<st::KandroChatMessage>();
    messageCount_ = rows.ok() ? static_cast<int>(rows->size()) : -1;
  }

 private:
  QString reason_;
  bool readOnlyCopy_ = false;
  int messageCount_ = 0;
};

class RootScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::media::installMediaImageProvider(engine);
    using namespace kandro;
    qmlRegisterType<account::testing::FakeChatSurface>("Kandro.Testing", 1, 0, "FakeChatSurface");
    qmlRegisterType<root::testing::FakeAppSurface>("Kandro.Testing", 1, 0, "FakeAppSurface");
    qmlRegisterType<root::testing::FakeCallSurface>("Kandro.Testing", 1, 0, "FakeCallSurface");
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSettings", &settings_);
    QDir(home_.path()).mkpath(QStringLiteral("store"));
    damaged_ = std::make_unique<DamagedHistory>(home_.path() + QStringLiteral("/store"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "DamagedHistory", damaged_.get());
    // The main window reaches the app's models as a singleton: doubles here,
    // one for every engine of the run.
    if (!models_)
      models_ = std::make_unique<root::AppModels>(root::AppModelFactories{
          .makeChat = [] { return std::make_unique<account::testing::FakeChatSurface>(); },
          .makeApp = [](account::ChatSurface&) -> std::unique_ptr<root::AppSurface> {
            return std::make_unique<root::testing::FakeAppSurface>();
          },
          .makeCall = [] { return std::make_unique<root::testing::FakeCallSurface>(); },
          .logActivity = [](const QString&) {},
          .chatViewModelOf = {},
          .appViewModelOf = {},
      });
    app::lendSingleton(*engine, *models_);
    // The encryption status the window's prompts follow; the tests raise its
    // notice.
    app::provideToEngine(*engine, &e2ee_);
    media::testing::giveMediaViewStandIns(*engine);
    library::giveLibraryStandIns(*engine);
    app::giveServices(
        *engine, std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{}));
    app::giveServices(*engine, std::make_unique<chat::ChatDetailServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::ChatSettingsServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::SharedContentServices>(nullptr));
    app::giveServices(*engine, std::make_unique<contacts::ContactsServices>(storage_));
    root::testing::giveRootStandIns(*engine, storage_);
    app::giveServices(*engine, std::make_unique<settings::SettingsServices>(language_, activityLog_,
                                                                            notices_, storage_));
  }

 private:
  QTemporaryDir home_;
  kandro::account::testing::TestSettings settings_;
  std::unique_ptr<DamagedHistory> damaged_;
  std::unique_ptr<kandro::root::AppModels> models_;
  kandro::app::E2EEStatus e2ee_;
  // What the settings pages and the about card take.
  kandro::store::StorageService storage_;
  kandro::app::AppNotifications notices_;
  kandro::app::AppLanguageObserver language_;
  kandro::chat::ActivityLog activityLog_;
};

QUICK_TEST_MAIN_WITH_SETUP(root_screens, RootScreensSetup)
#include "root_screens_test.moc"
