// `AppServices`: the services of one run of the app that its screens reach,
// each built once here and passed on, never looked up process-wide.
//
// The pattern is the one `ChatViewModelDeps` follows: the app's start
// (`AppEntry`) builds one `AppServices`, hands C++ owners what they need
// through their constructors and deps structs, and gives the QML engine the
// services of the objects it makes (provideTo(), engine_services.h). Tests
// build services of their own (a launch of the wiring tests builds one like
// the program's start, a unit test the instance it checks).
//
// Thread safety: main thread only; it must outlive the engines it was given
// to.
#pragma once

#include <memory>

#include <QObject>

#include "app/client/e2ee_entries.h"

namespace kandro::app {
class AppLanguageObserver;
class AppNotifications;
class KeychainThread;
class PushNotificationService;
class E2EEMessageMarks;
class E2EEStatus;
class SessionRefresher;
}  // namespace kandro::app

namespace kandro::chat {
class ActivityLog;
}

namespace kandro::contacts {
class BlockList;
class ContactsSync;
}  // namespace kandro::contacts

namespace kandro::diagnostics {
class DiagnosticCameraPreview;
class DiagnosticLogStore;
class StallMeter;
}  // namespace kandro::diagnostics

namespace kandro::encryption {
class E2EEVerifyStore;
}

namespace kandro::library {
class AvatarSheetStore;
class PlaySlots;
}  // namespace kandro::library

namespace kandro::media {
class ClipFrameCache;
class FilePreview;
class PowerSaver;
class PulseConnector;
class SystemMediaAutoDownload;
}  // namespace kandro::media

namespace kandro::root {
class DesktopNotices;
class OpenedGroupLink;
}  // namespace kandro::root

namespace kandro::state {
class E2EEMarksLink;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::ui {
class Palette;
}

namespace kandro::entry {

class AppServices {
 public:
  // The encryption status and message marks (from the app's marks file) are
  // made first; the verification store follows the status from here on;
  // the contact sync writes to the chat store and block list; the activity
  // log writes to the app's diagnostic log store (not started yet) once it is
  // installed.
  AppServices();
  // With the encryption status and marks of `encryption` and the chat store
  // `storage`, which must outlive these services (tests whose clients outlive
  // a launch).
  AppServices(app::E2EEEventSink encryption, store::StorageService& storage);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The chat store of the run; the app's start configures it.
  store::StorageService& storage() { return *storage_; }
  // The encryption status of the run, fed by every client's encryption
  // events (e2eeEvents()).
  app::E2EEStatus& e2eeStatus() { return e2eeEvents_.status; }
  app::E2EEMessageMarks& messageMarks() { return e2eeEvents_.marks; }
  // What KandroClient::enableE2EE hands its events to.
  app::E2EEEventSink& e2eeEvents() { return e2eeEvents_; }
  // The app states' view of the marks and status; one serves every app state.
  state::E2EEMarksLink& marksLink() { return *marksLink_; }
  diagnostics::DiagnosticLogStore& diagnosticLog() { return *diagnosticLog_; }
  chat::ActivityLog& activityLog() { return *activityLog_; }
  // Its lines join the activity log; the root view starts it.
  diagnostics::StallMeter& stallMeter() { return *stallMeter_; }
  // The diagnostic screens' camera preview, over the system's cameras.
  diagnostics::DiagnosticCameraPreview& cameraPreview() { return *cameraPreview_; }
  // The looping clips read once for every view that plays them.
  media::ClipFrameCache& clipFrames() { return *clipFrames_; }
  // The animated pictures' frame sheets (in the app's cache folder) and the
  // slots their views play them in.
  library::AvatarSheetStore& avatarSheets() { return *avatarSheets_; }
  library::PlaySlots& playSlots() { return *playSlots_; }
  // Whether the system saves power, followed from here on.
  media::PowerSaver& powerSaver() { return *powerSaver_; }
  encryption::E2EEVerifyStore& verifyStore() { return *verifyStore_; }
  contacts::BlockList& blockList() { return *blockList_; }
  contacts::ContactsSync& contactsSync() { return *contactsSync_; }
  app::SessionRefresher& sessionRefresher() { return *sessionRefresher_; }
  // The app's in-process notifications: the process's one bus.
  app::AppNotifications& appNotifications() { return appNotifications_; }
  // The desktop notifications: one for the process, whichever services
  // reach them.
  app::PushNotificationService& notifications() { return notifications_; }
  // What the run's messages and calls show of themselves through them while
  // the app is not in front.
  root::DesktopNotices& desktopNotices() { return *desktopNotices_; }
  // Which incoming media are fetched without a click: one for the process,
  // its network watch started on first use.
  media::SystemMediaAutoDownload& autoDownload() { return autoDownload_; }
  // The sound server's connection of the calls' devices and the voice notes'
  // speaker: one for the process, alive while a device holds it.
  media::PulseConnector& pulse() { return pulse_; }
  // The group links the app is opened with, held for its root to take.
  root::OpenedGroupLink& groupLinks() { return *groupLinks_; }
  // The preview window of the files the screens open.
  media::FilePreview& filePreview() { return *filePreview_; }
  // Tells the root of each change of the app language on the language page.
  app::AppLanguageObserver& language() { return *language_; }
  // The colours of the run's windows; the app's start applies its theme.
  ui::Palette& palette() { return *palette_; }

  // Gives `engine` every service its objects take from it.
  void provideTo(QObject& engine);

 private:
  // Builds the status, the marks and the store that are not given.
  AppServices(app::E2EEStatus* status, app::E2EEMessageMarks* marks,
              store::StorageService* storage);

  // The process's one keychain thread (qtkeychain keeps its jobs on the first
  // thread that ran one), given to the app's keychain store for its choice
  // first of all: the session refresher below reads the store.
  std::shared_ptr<app::KeychainThread> keychainThread_;
  // The process's one bus, before everything that posts on it.
  app::AppNotifications& appNotifications_;

  // Null when given.
  std::unique_ptr<store::StorageService> ownStorage_;
  store::StorageService* storage_;
  // Null when given.
  std::unique_ptr<app::E2EEStatus> ownStatus_;
  std::unique_ptr<app::E2EEMessageMarks> ownMarks_;
  app::E2EEEventSink e2eeEvents_;
  std::unique_ptr<state::E2EEMarksLink> marksLink_;
  std::unique_ptr<diagnostics::DiagnosticLogStore> diagnosticLog_;
  // Declared after the store it writes to.
  std::unique_ptr<chat::ActivityLog> activityLog_;
  std::unique_ptr<diagnostics::StallMeter> stallMeter_;
  std::unique_ptr<diagnostics::DiagnosticCameraPreview> cameraPreview_;
  std::unique_ptr<media::ClipFrameCache> clipFrames_;
  std::unique_ptr<library::AvatarSheetStore> avatarSheets_;
  std::unique_ptr<library::PlaySlots> playSlots_;
  std::unique_ptr<media::PowerSaver> powerSaver_;
  std::unique_ptr<encryption::E2EEVerifyStore> verifyStore_;
  std::unique_ptr<contacts::BlockList> blockList_;
  // Declared after the block list it writes to.
  std::unique_ptr<contacts::ContactsSync> contactsSync_;
  std::unique_ptr<app::SessionRefresher> sessionRefresher_;
  std::unique_ptr<app::AppLanguageObserver> language_;
  std::unique_ptr<ui::Palette> palette_;
  std::unique_ptr<media::FilePreview> filePreview_;
  std::unique_ptr<root::OpenedGroupLink> groupLinks_;
  app::PushNotificationService& notifications_;
  // Declared after the notifications and the store it uses.
  std::unique_ptr<root::DesktopNotices> desktopNotices_;
  media::SystemMediaAutoDownload& autoDownload_;
  media::PulseConnector& pulse_;
};

}  // namespace kandro::entry
