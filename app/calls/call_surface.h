// The part of the call view model that the root window and the call screens
// work with: the call's state, peer and kind, and the start, answer, decline
// and hang-up of a call. The call view model derives from it; the root's
// tests put a stand-in.
//
// Thread safety: main thread only, like every view model.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::calls {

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
  void stateTransition(kandro::calls::CallSurface::State from,
                       kandro::calls::CallSurface::State to);
  // A row was added to the call history, also one that no change of the
  // call state announces (a call that was missed without ringing here).
  void historyWritten();
  // A call from `peerId` rang here unanswered (or was missed without
  // ringing) and is not seen yet; its kind is "audio" or "video".
  void callMissed(const QString& peerId, const QString& kind);

 private:
  State state_ = State::Idle;
  QString kind_;
  QString peerId_;
  QString endReason_;
};

}  // namespace kandro::calls
