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

namespace kandro::app {
class SessionRefresher;
}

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

namespace kandro::media {
class ClipFrameCache;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::entry {

class AppServices {
 public:
  // The verification store follows the app's encryption status from here on;
  // the contact sync writes to the chat store and block list; the activity
  // log writes to the app's diagnostic log store (not started yet) once it is
  // installed.
  AppServices();
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The chat store of the run; the app's start configures it.
  store::StorageService& storage() { return storage_; }
  diagnostics::DiagnosticLogStore& diagnosticLog() { return *diagnosticLog_; }
  chat::ActivityLog& activityLog() { return *activityLog_; }
  // Its lines join the activity log; the root view starts it.
  diagnostics::StallMeter& stallMeter() { return *stallMeter_; }
  // The diagnostic screens' camera preview, over the system's cameras.
  diagnostics::DiagnosticCameraPreview& cameraPreview() { return *cameraPreview_; }
  // The looping clips read once for every view that plays them.
  media::ClipFrameCache& clipFrames() { return *clipFrames_; }
  encryption::E2EEVerifyStore& verifyStore() { return *verifyStore_; }
  contacts::BlockList& blockList() { return *blockList_; }
  contacts::ContactsSync& contactsSync() { return *contactsSync_; }
  app::SessionRefresher& sessionRefresher() { return *sessionRefresher_; }

  // Gives `engine` every service its objects take from it.
  void provideTo(QObject& engine);

 private:
  store::StorageService& storage_;
  std::unique_ptr<diagnostics::DiagnosticLogStore> diagnosticLog_;
  // Declared after the store it writes to.
  std::unique_ptr<chat::ActivityLog> activityLog_;
  std::unique_ptr<diagnostics::StallMeter> stallMeter_;
  std::unique_ptr<diagnostics::DiagnosticCameraPreview> cameraPreview_;
  std::unique_ptr<media::ClipFrameCache> clipFrames_;
  std::unique_ptr<encryption::E2EEVerifyStore> verifyStore_;
  std::unique_ptr<contacts::BlockList> blockList_;
  // Declared after the block list it writes to.
  std::unique_ptr<contacts::ContactsSync> contactsSync_;
  std::unique_ptr<app::SessionRefresher> sessionRefresher_;
};

}  // namespace kandro::entry
