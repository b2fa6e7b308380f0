// The part of the app state that the root window works with: the app state
// (or an adapter over it) derives from `AppSurface`. The call view model's
// part is `calls::CallSurface`, the chat view model's `account::ChatSurface`.
//
// Thread safety: main thread only, like every view model.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/calls/call_surface.h"

namespace kandro::root {

// One chat as the root window sees it.
struct ChatSummary {
  QString id;
  QString title;
  // "direct", "group" or "channel".
  QString kind;
  bool hasGroupState = false;
  int unreadCount = 0;
};

// The base class is named in full: the QML type description finds a type's
// base by its full name, and without it the QML tools see none of its members.
class AppSurface : public kandro::account::TermsSurface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the app state is made by the app")

 public:
  explicit AppSurface(QObject* parent = nullptr) : account::TermsSurface(parent) {}

  // The chats in the app state's order.
  virtual QList<ChatSummary> chats() const = 0;
  // Wires the app state once (contacts, callbacks, notifications).
  virtual void start() = 0;
  // The chat shown in the detail column; "" for none.
  virtual void setVisibleChatId(const QString& id) = 0;

  // Receives the app state's log lines; set by `AppModels`.
  std::function<void(const QString&)> logHandler;
  // The call view model, held strongly by the app state in the full app;
  // here the object tree of `AppModels` owns it.
  QPointer<calls::CallSurface> callVM;

 signals:
  void chatsChanged();
};

}  // namespace kandro::root
