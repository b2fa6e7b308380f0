// `ProfileServices`: what the profile and privacy screens take from the app,
// as `ProfileServices` in QML: the block list the privacy page counts and
// switches, and the contact sync whose limit of profile media the editor
// keeps to. One is made for each engine by whoever builds it
// (app::giveServices, app/client/qml_services.h); the screens' models take it
// as a required property.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kandro::contacts {
class BlockList;
class ContactsSync;
}  // namespace kandro::contacts

namespace kandro::profile {

class ProfileServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // A model goes without each one that is null (a screen test's): without
  // the block list the privacy page offers none, without the sync the editor
  // keeps to the default limit.
  struct Parts {
    contacts::BlockList* blockList = nullptr;
    contacts::ContactsSync* sync = nullptr;
  };

  // The parts must outlive the engine these are given to.
  explicit ProfileServices(Parts parts) : parts_(parts) {}

  // The ones `engine` was given.
  static ProfileServices* create(QQmlEngine* engine, QJSEngine*);

  contacts::BlockList* blockList() const { return parts_.blockList; }
  contacts::ContactsSync* sync() const { return parts_.sync; }

 private:
  Parts parts_;
};

}  // namespace kandro::profile
