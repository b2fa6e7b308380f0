// `ChatDetailServices`: what the chat screen takes from the app, as
// `ChatDetailServices` in QML: the block list its actions and its unblock bar
// follow. One is made for each engine by whoever builds it
// (app::giveServices, app/client/qml_services.h); the screen's state takes it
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

class ChatDetailServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Null (a screen test's): the screen follows no block list.
  // The block list must outlive the engine these are given to.
  explicit ChatDetailServices(contacts::BlockList* blockList) : blockList_(blockList) {}

  // The ones `engine` was given.
  static ChatDetailServices* create(QQmlEngine* engine, QJSEngine*);

  contacts::BlockList* blockList() const { return blockList_; }

 private:
  contacts::BlockList* blockList_;
};

}  // namespace kandro::chat
