// `ChatSettingsServices`: what the settings sheet of one chat takes from the
// app, as `ChatSettingsServices` in QML: the block list its block row follows
// and switches. One is made for each engine by whoever builds it
// (app::giveServices, app/client/qml_services.h); the sheet's model takes it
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
}  // namespace kandro::contacts

namespace kandro::chat {

class ChatSettingsServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Null (a screen test's): the sheet keeps an unbound list of its own and
  // shows no block row.
  // The block list must outlive the engine these are given to.
  explicit ChatSettingsServices(contacts::BlockList* blockList) : blockList_(blockList) {}

  // The ones `engine` was given.
  static ChatSettingsServices* create(QQmlEngine* engine, QJSEngine*);

  contacts::BlockList* blockList() const { return blockList_; }

 private:
  contacts::BlockList* blockList_;
};

}  // namespace kandro::chat
