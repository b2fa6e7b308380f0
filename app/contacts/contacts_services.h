// `ContactsServices`: what the contact screens take from the app, as
// `ContactsServices` in QML: the chat store the contacts are kept in, the
// block list and the contact sync. One is made for each engine by whoever
// builds it (app::giveServices, app/client/qml_services.h); the screens'
// models take it as a required property.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kandro::store {
class StorageService;
}

namespace kandro::contacts {

class BlockList;
class ContactsSync;

class ContactsServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // A model goes without each one that is null (a screen test's): without
  // the block list it offers no blocking, without the sync a change stays
  // local.
  struct Parts {
    BlockList* blockList = nullptr;
    ContactsSync* sync = nullptr;
  };

  // All must outlive the engine these are given to.
  ContactsServices(store::StorageService& storage, Parts parts)
      : storage_(storage), parts_(parts) {}
  explicit ContactsServices(store::StorageService& storage) : ContactsServices(storage, Parts{}) {}

  // The ones `engine` was given.
  static ContactsServices* create(QQmlEngine* engine, QJSEngine*);

  store::StorageService& storage() const { return storage_; }
  BlockList* blockList() const { return parts_.blockList; }
  ContactsSync* sync() const { return parts_.sync; }

  // `given` (set on a model by its maker), else the store of `services`; a
  // model given neither cannot answer: the process stops, naming `who`.
  static store::StorageService& storageOf(store::StorageService* given,
                                          const ContactsServices* services, const char* who);

 private:
  store::StorageService& storage_;
  Parts parts_;
};

}  // namespace kandro::contacts
