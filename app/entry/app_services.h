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

namespace kandro::contacts {
class BlockList;
class ContactsSync;
}  // namespace kandro::contacts

namespace kandro::encryption {
class E2EEVerifyStore;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::entry {

class AppServices {
 public:
  // The verification store follows the app's encryption status from here on;
  // the contact sync writes to the chat store and block list.
  AppServices();
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The chat store of the run; the app's start configures it.
  store::StorageService& storage() { return storage_; }
  encryption::E2EEVerifyStore& verifyStore() { return *verifyStore_; }
  contacts::BlockList& blockList() { return *blockList_; }
  contacts::ContactsSync& contactsSync() { return *contactsSync_; }
  app::SessionRefresher& sessionRefresher() { return *sessionRefresher_; }

  // Gives `engine` every service its objects take from it.
  void provideTo(QObject& engine);

 private:
  store::StorageService& storage_;
  std::unique_ptr<encryption::E2EEVerifyStore> verifyStore_;
  std::unique_ptr<contacts::BlockList> blockList_;
  // Declared after the block list it writes to.
  std::unique_ptr<contacts::ContactsSync> contactsSync_;
  std::unique_ptr<app::SessionRefresher> sessionRefresher_;
};

}  // namespace kandro::entry
