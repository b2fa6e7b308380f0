// `CallLink`: what the app state does for the call view model: it installs
// the client's call callbacks (invite acknowledgements and call statuses,
// handed on in a later main-thread turn), hands each new or reconnected
// client to the call model, tells it of a lost transport, and places a
// requested call back once connected.
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app/state/state_context.h"

namespace kandro::state {

class CallLink : public QObject {
  Q_OBJECT

 public:
  struct PendingCallBack {
    std::string peerID;
    std::string kind;
    Date expires;
  };

  explicit CallLink(StateContext& context, QObject* parent = nullptr)
      : QObject(parent), context_(context) {}

  // The call view model; none until the app sets it.
  void setCallVM(CallHost* callVM) { callVM_ = callVM; }
  // The call to place once connected, unless it expired by then.
  void setPendingCallBack(std::optional<PendingCallBack> request) { pending_ = std::move(request); }
  // Installs the call callbacks on the current client.
  void subscribeToCallCallbacks();
  // A new client, not yet connected: the session's first frames can bring
  // calls missed while the app was closed (an invite and its cancel right
  // behind it), and they may be delivered before the connect is, so the call
  // model takes the client's call events from the start.
  void clientCreated(StateClient& client);
  void clientConnected(StateClient& client);
  void transportDisconnected();
  // Places the pending call back (once), unless it expired or another call
  // is in progress.
  void runPendingCallBack();

 private:
  StateContext& context_;
  CallHost* callVM_ = nullptr;
  std::optional<PendingCallBack> pending_;
};

}  // namespace kandro::state
