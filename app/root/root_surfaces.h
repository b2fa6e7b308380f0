// The parts of the app state and of the call view model that the root
// window works with. The app state (or an adapter over it) derives from
// `AppSurface`, the call view model from `CallSurface`; the chat view model's
// part is `account::ChatSurface`.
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

class CallSurface : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the call view model is made by the app")
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString callKind READ callKind NOTIFY stateChanged)
  Q_PROPERTY(QString peerId READ peerId NOTIFY stateChanged)
  Q_PROPERTY(QString endReason READ endReason NOTIFY stateChanged)

 public:
  enum class State { Idle, Outgoing, Incoming, Connecting, Active, Ended };
  Q_ENUM(State)

  explicit CallSurface(QObject* parent = nullptr) : QObject(parent) {}

  State state() const { return state_; }
  QString callKind() const { return kind_; }
  QString peerId() const { return peerId_; }
  QString endReason() const { return endReason_; }
  // Publishes a new call state; the old one goes with the change signal.
  void setState(State state, const QString& peerId = {}, const QString& kind = {},
                const QString& endReason = {});

  // Registers the call callbacks on the chat view model's client wrapper.
  virtual void attachClient(QObject* client) = 0;
  Q_INVOKABLE virtual void startCall(const QString& peerId, const QString& roomId,
                                     const QString& kind) = 0;
  // The ringing call's answer and decline, and the end of the running one
  // (which cancels a call still ringing at the peer).
  Q_INVOKABLE virtual void answer() {}
  Q_INVOKABLE virtual void decline() {}
  Q_INVOKABLE virtual void hangUp() {}
  // The calls of the history that rang here unanswered and are not seen yet.
  virtual int unseenMissedCallCount() const { return 0; }

  // Receives the call view model's log lines; set by `AppModels`.
  std::function<void(const QString&)> logHandler;

 signals:
  void stateChanged();
  void stateTransition(kandro::root::CallSurface::State from, kandro::root::CallSurface::State to);
  // A row was added to the call history, also one that no change of the
  // call state announces (a call that was missed without ringing here).
  void historyWritten();

 private:
  State state_ = State::Idle;
  QString kind_;
  QString peerId_;
  QString endReason_;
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
  QPointer<CallSurface> callVM;

 signals:
  void chatsChanged();
};

}  // namespace kandro::root
