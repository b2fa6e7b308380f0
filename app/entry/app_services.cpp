#include "app/entry/app_services.h"

#include <QGuiApplication>

#include "app/chat/activity_log.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/push_notification_wiring.h"
#include "app/client/qml_services.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/contacts/contacts_services.h"
#include "app/diagnostic_screens/diagnostic_camera_preview.h"
#include "app/diagnostic_screens/diagnostic_services.h"
#include "app/diagnostics/diagnostic_log_store.h"
#include "app/diagnostics/stall_meter.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/library/avatar_sheet.h"
#include "app/library/library_services.h"
#include "app/library/play_slots.h"
#include "app/media/audio/pulse_connection.h"
#include "app/media/files/file_preview.h"
#include "app/media/prep/media_auto_download.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/clip_frame_cache.h"
#include "app/media/view/media_view_services.h"
#include "app/people/contacts/block_list.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/platform/app_language.h"
#include "app/platform/keychain_store.h"
#include "app/platform/keychain_thread.h"
#include "app/platform/push_notification_service.h"
#include "app/profile/profile_services.h"
#include "app/root/desktop_notices.h"
#include "app/root/opened_group_link.h"
#include "app/root/root_services.h"
#include "app/settings/settings_services.h"
#include "app/speech/transcription_center.h"
#include "app/state/e2ee_marks_link.h"
#include "app/store/storage_service.h"
#include "app/ui/palette.h"

namespace kandro::entry {

namespace {

std::unique_ptr<contacts::ContactsSync> makeContactsSync(store::StorageService& storage,
                                                         contacts::BlockList& blocks) {
  contacts::ContactsSyncDeps deps;
  deps.storage = &storage;
  deps.blockList = &blocks;
  return std::make_unique<contacts::ContactsSync>(std::move(deps));
}

// The process's keychain thread, handed to the keychain store's choice by
// each services' start; joined when the process ends.
std::shared_ptr<app::KeychainThread> keychainThreadForStore() {
  static const auto thread = std::make_shared<app::KeychainThread>();
  app::useKeychainThread(thread);
  return thread;
}

// The process's desktop notifications, on the session bus: made once over
// the process's bus, kept for the process.
app::PushNotificationService& processNotifications(app::AppNotifications& bus) {
  static auto* service = [&bus] {
    auto* made = new app::PushNotificationService(QDBusConnection::sessionBus());
    app::connectPushNotifications(*made, bus);
    return made;
  }();
  return *service;
}

std::unique_ptr<root::DesktopNotices> makeDesktopNotices(app::PushNotificationService& service,
                                                         store::StorageService& storage) {
  root::DesktopNotices::Deps deps;
  deps.post = [&service](const app::DesktopNotice& notice) { service.notify(notice); };
  deps.close = [&service](const QString& tag) { service.close(tag); };
  deps.inFront = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  deps.storage = &storage;
  auto notices = std::make_unique<root::DesktopNotices>(std::move(deps));
  QObject::connect(&service, &app::PushNotificationService::actionInvoked, notices.get(),
                   &root::DesktopNotices::actionInvoked);
  return notices;
}

// The process's media auto-download rules: one network watch, one teller
// of `networkAvailable`, whichever services reach them.
media::SystemMediaAutoDownload& processAutoDownload() {
  static auto* rules = new media::SystemMediaAutoDownload();
  return *rules;
}

// The process's way to the sound server: one PulseAudio context at a time,
// whichever services' devices reach it.
media::PulseConnector& processPulse() {
  static auto* pulse = new media::PulseConnector();
  return *pulse;
}

}  // namespace

AppServices::AppServices() : AppServices(nullptr, nullptr, nullptr) {}

AppServices::AppServices(app::E2EEEventSink encryption, store::StorageService& storage)
    : AppServices(&encryption.status, &encryption.marks, &storage) {}

AppServices::AppServices(app::E2EEStatus* status, app::E2EEMessageMarks* marks,
                         store::StorageService* storage)
    : keychainThread_(keychainThreadForStore()),
      appNotifications_(app::AppNotifications::instance()),
      ownStorage_(storage != nullptr ? nullptr : std::make_unique<store::StorageService>()),
      storage_(storage != nullptr ? storage : ownStorage_.get()),
      ownStatus_(status != nullptr ? nullptr : std::make_unique<app::E2EEStatus>()),
      ownMarks_(marks != nullptr
                    ? nullptr
                    : std::make_unique<app::E2EEMessageMarks>(app::E2EEMessageMarks::appFile())),
      e2eeEvents_{status != nullptr ? *status : *ownStatus_,
                  marks != nullptr ? *marks : *ownMarks_},
      marksLink_(std::make_unique<state::E2EEMarksLink>(e2eeEvents_.marks, e2eeEvents_.status)),
      diagnosticLog_(std::make_unique<diagnostics::DiagnosticLogStore>(
          diagnostics::DiagnosticLogStore::appPaths(),
          diagnostics::DiagnosticLogStore::isEnabledSetting())),
      activityLog_(std::make_unique<chat::ActivityLog>(diagnosticLog_.get())),
      stallMeter_(std::make_unique<diagnostics::StallMeter>()),
      cameraPreview_(diagnostics::DiagnosticCameraPreview::overQtMultimedia()),
      clipFrames_(std::make_unique<media::ClipFrameCache>()),
      avatarSheets_(
          std::make_unique<library::AvatarSheetStore>(library::AvatarSheetStore::appFolder())),
      playSlots_(std::make_unique<library::PlaySlots>()),
      powerSaver_(std::make_unique<media::PowerSaver>()),
      verifyStore_(std::make_unique<encryption::E2EEVerifyStore>(
          encryption::E2EEVerifyStore::following(e2eeEvents_.status))),
      blockList_(std::make_unique<contacts::BlockList>()),
      contactsSync_(makeContactsSync(*storage_, *blockList_)),
      sessionRefresher_(std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
          std::make_shared<app::SessionStore>(app::defaultKeychainStore()), {}, {}})),
      language_(std::make_unique<app::AppLanguageObserver>()),
      palette_(std::make_unique<ui::Palette>(nullptr)),
      filePreview_(std::make_unique<media::FilePreview>()),
      groupLinks_(std::make_unique<root::OpenedGroupLink>()),
      notifications_(processNotifications(appNotifications_)),
      desktopNotices_(makeDesktopNotices(notifications_, *storage_)),
      autoDownload_(processAutoDownload()),
      pulse_(processPulse()) {
  stallMeter_->report = [](const QString& line) { chat::logActivity(line); };
  powerSaver_->follow();
}

AppServices::~AppServices() = default;

void AppServices::provideTo(QObject& engine) {
  app::giveServices(
      engine, std::make_unique<diagnostics::DiagnosticServices>(*cameraPreview_, *activityLog_));
  app::giveServices(engine, std::make_unique<media::MediaViewServices>(*clipFrames_, *powerSaver_,
                                                                       appNotifications_));
  app::giveServices(engine, std::make_unique<settings::SettingsServices>(
                                *language_, *activityLog_, appNotifications_, *storage_));
  app::giveServices(
      engine, std::make_unique<root::RootServices>(*storage_, *language_, *groupLinks_,
                                                   root::RootServices::Platform{
                                                       .stallMeter = stallMeter_.get(),
                                                       .desktopNotifications = &notifications_,
                                                       .autoDownload = &autoDownload_,
                                                   }));
  app::giveServices(engine,
                    std::make_unique<library::LibraryServices>(library::LibraryServices::Parts{
                        .sheets = avatarSheets_.get(),
                        .playSlots = playSlots_.get(),
                        .powerSaver = powerSaver_.get(),
                    }));
  app::giveServices(engine, std::make_unique<contacts::ContactsServices>(
                                *storage_, contacts::ContactsServices::Parts{
                                               .blockList = blockList_.get(),
                                               .sync = contactsSync_.get(),
                                           }));
  app::giveServices(engine,
                    std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{
                        .blockList = blockList_.get(),
                        .sync = contactsSync_.get(),
                    }));
  app::giveServices(engine, std::make_unique<chat::ChatDetailServices>(blockList_.get()));
  app::giveServices(engine, std::make_unique<chat::ChatSettingsServices>(blockList_.get()));
  app::giveServices(engine, std::make_unique<chat::MessageRowsServices>(filePreview_.get()));
  app::giveServices(engine, std::make_unique<chat::SharedContentServices>(filePreview_.get()));
  app::lendSingleton(engine, *verifyStore_);
  app::lendSingleton(engine, *palette_);
  {
    speech::TranscriptionCenter::Deps speech;
    speech.notices = &appNotifications_;
    app::giveServices(engine, std::make_unique<speech::TranscriptionCenter>(std::move(speech)));
  }
  app::provideToEngine(engine, storage_);
  app::provideToEngine(engine, &e2eeEvents_.status);
  app::provideToEngine(engine, &e2eeEvents_.marks);
  app::provideToEngine(engine, &appNotifications_);
}

}  // namespace kandro::entry
