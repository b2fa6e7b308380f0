// Qt Quick Test entry for the settings screens: registers the test double
// of the chat view model and keeps every setting inside a temporary folder.
// The media page reads a fixed device list, the language page three
// catalogues of a temporary folder, and chats go to an in-memory store.
// Reports go to recording links; media and downloaded files are written
// into the private home. With KANDRO_SHOTS naming a folder the tests save
// their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/account/test_surfaces.h"
#include "app/chat/activity_log.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/diagnostics/diagnostic_log_store.h"
#include "app/library/library_test_support.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_language.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/settings/fake_media_devices.h"
#include "app/settings/fake_report_links.h"
#include "app/settings/settings_services.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

// What the tests read of the process: the picture folder, how often the
// about screen was asked for on the engine's notification bus, and the sounds
// played.
class SettingsTestProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shots READ shots CONSTANT)
  Q_PROPERTY(int aboutPosts MEMBER aboutPosts_ NOTIFY aboutPostsChanged)
  Q_PROPERTY(QStringList played READ played)
  // The chat ids that `showChat` carried, in order.
  Q_PROPERTY(QStringList shownChats MEMBER shownChats_ NOTIFY shownChatsChanged)

 public:
  explicit SettingsTestProbe(kandro::app::AppNotifications& bus) {
    connect(&bus, &kandro::app::AppNotifications::showAbout, this, [this] {
      ++aboutPosts_;
      emit aboutPostsChanged();
    });
    connect(&bus, &kandro::app::AppNotifications::showChat, this, [this](const QString& id) {
      shownChats_ << id;
      emit shownChatsChanged();
    });
  }
  // The number of chats in the store.
  Q_INVOKABLE int chatCount() const { return static_cast<int>(storage->chats().allChats().size()); }

  // Reports: what the sheets sent, and the answers the service gives.
  Q_INVOKABLE void resetReports(int context, bool blockList) {
    reports->sent.clear();
    reports->pending.clear();
    reports->blocked.clear();
    reports->blockRequests.clear();
    reports->context = context;
    reports->blockList = blockList;
  }
  Q_INVOKABLE int reportCount() const { return static_cast<int>(reports->sent.size()); }
  // "target|user|messageId|reason|comment" of the last report sent.
  Q_INVOKABLE QString lastReport() const {
    if (reports->sent.empty()) return {};
    const auto& r = reports->sent.back();
    return QStringList{r.subject.target, r.subject.user, r.subject.messageId, r.reason, r.comment}
        .join('|');
  }
  Q_INVOKABLE bool answerReport(bool accepted) { return reports->answer(accepted); }
  Q_INVOKABLE void markBlocked(const QString& user) { reports->blocked.insert(user); }
  Q_INVOKABLE QStringList blockRequests() const {
    return QStringList(reports->blockRequests.begin(), reports->blockRequests.end());
  }

  // Files of the data and storage page.
  Q_INVOKABLE void clearFiles() {
    QDir(kandro::media::mediaRootFolder()).removeRecursively();
    QDir(kandro::media::downloadsFolder()).removeRecursively();
  }
  Q_INVOKABLE void writeFile(const QString& folder, const QString& name, int bytes) {
    const QString dir = folder == "downloads" ? kandro::media::downloadsFolder()
                                              : kandro::media::mediaRootFolder() + "/" + folder;
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(bytes, 'x'));
  }
  Q_INVOKABLE bool fileExists(const QString& folder, const QString& name) const {
    const QString dir = folder == "downloads" ? kandro::media::downloadsFolder()
                                              : kandro::media::mediaRootFolder() + "/" + folder;
    return QFileInfo::exists(dir + "/" + name);
  }
  Q_INVOKABLE void writeLogLine(const QString& line) {
    if (logStore) logStore->write(line.toStdString());
  }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }
  QStringList played() const {
    QStringList names;
    for (const auto& p : *log) names << p.resource;
    return names;
  }

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> log =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
  std::shared_ptr<kandro::settings::testing::FakeReportLinks> reports =
      std::make_shared<kandro::settings::testing::FakeReportLinks>();
  // The diagnostic store of the screens' activity log.
  kandro::diagnostics::DiagnosticLogStore* logStore = nullptr;
  // The pages' chat store.
  kandro::store::StorageService* storage = nullptr;

 signals:
  void aboutPostsChanged();
  void shownChatsChanged();

 private:
  int aboutPosts_ = 0;
  QStringList shownChats_;
};

class SettingsScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    auto devices = std::make_shared<kandro::settings::testing::FakeMediaDevices>();
    devices->microphone = kandro::settings::Microphone{"USB Headset Microphone", 44100};
    devices->cameraList = {{"cam-built-in", "Integrated Camera"}, {"cam-usb", "USB Camera"}};
    kandro::settings::setMediaDeviceSource(devices);
    for (const char* code : {"de", "fr", "Base"}) {
      QFile(home_.path() + "/kandro_" + code + ".qm").open(QIODevice::WriteOnly);
    }
    kandro::app::setTranslationFolder(home_.path());
    auto ctx = kandro::store::openInMemoryChatStore();
    if (ctx.ok()) storage_.configure(*ctx);
    // The app's log under the private home, as the program's start makes it.
    logStore_ = std::make_unique<kandro::diagnostics::DiagnosticLogStore>(
        kandro::diagnostics::DiagnosticLogStore::appPaths(),
        kandro::diagnostics::DiagnosticLogStore::isEnabledSetting());
    activityLog_ = std::make_unique<kandro::chat::ActivityLog>(logStore_.get());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The pages' store and bus, as the app's start gives them.
    kandro::app::provideToEngine(*engine, &storage_);
    kandro::app::provideToEngine(*engine, &notices_);
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    qmlRegisterType<kandro::account::testing::FakeChatSurface>("Kandro.Testing", 1, 0,
                                                               "FakeChatSurface");
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSettings", &settings_);
    kandro::app::giveServices(*engine, std::make_unique<kandro::settings::SettingsServices>(
                                           language_, *activityLog_, notices_, storage_));
    probe_ = std::make_unique<SettingsTestProbe>(notices_);
    probe_->logStore = logStore_.get();
    probe_->storage = &storage_;
    kandro::sounds::NotificationSounds::setOutput(
        std::make_unique<kandro::sounds::testing::FakeSoundOutput>(probe_->log));
    kandro::settings::setReportLinks(probe_->reports);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Probe", probe_.get());
  }

 private:
  QTemporaryDir home_;
  kandro::store::StorageService storage_;
  kandro::app::AppNotifications notices_;
  kandro::app::AppLanguageObserver language_;
  std::unique_ptr<kandro::diagnostics::DiagnosticLogStore> logStore_;
  std::unique_ptr<kandro::chat::ActivityLog> activityLog_;
  kandro::account::testing::TestSettings settings_;
  std::unique_ptr<SettingsTestProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(settings_screens, SettingsScreensSetup)
#include "settings_screens_test.moc"
