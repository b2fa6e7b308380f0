// Wiring a new client to its transport's reconnect and rejection hooks, and
// starting the transport watcher of the automatic mode.
#include "sdk/client/client.h"
#include "sdk/client/session/client_cell.h"
#include "sdk/transport/errors.h"

namespace kandro::client {

void Client::installTransportHooks(const std::shared_ptr<ClientCell>& cell) {
  transport::Transport* t = session_.transport();
  const std::string mode = session_.ActiveTransportMode();
  const bool streamKind = mode == "ws" || mode == "quic" || mode == "grpc";

  if (options_.Reconnect) {
    if (auto* r = transport::capability<transport::ReconnectNotifier>(t)) {
      // The reconnect hooks run on the transport's tasks, which Close joins
      // before the client goes away, so they hold no reference of their own:
      // one would make the client's destruction run on such a task when the
      // app lets go of the client during a reconnect handshake. The WebSocket
      // transport keeps its media-frame hook across connections, so nothing
      // needs installing again.
      if (streamKind) {
        // Group queries queued before the break are never sent.
        r->OnReconnect([this, mode] {
          groups_.dropGroupTurns();
          session_.handleTransportReconnected(mode);
        });
      } else {
        r->OnReconnect([this, mode] {
          groups_.dropGroupTurns();
          session_.handleHTTPReconnected(mode);
        });
      }
    }
    if (auto* l = transport::capability<transport::ConnectionLossNotifier>(t)) {
      // Runs on the transport's reconnect task, which must not wait on the
      // app: the hook gets a task of its own.
      l->OnConnectionLost([this] {
        if (auto h = hooks_.onConnectionLost.get()) safeGo("onConnectionLost", h);
      });
    }
    if (auto* g = transport::capability<transport::StreamAuthRejectionNotifier>(t)) {
      g->OnStreamAuthRejected([cell](const Error& err) {
        if (auto c = cell->use()) c->session_.onStreamAuthRejected(err);
      });
    }
  }
  // The HTTP transports report a token refused for good whatever Reconnect
  // says; they have already given up.
  if (auto* a = transport::capability<transport::AuthRejectionNotifier>(t)) {
    a->OnAuthRejected([cell] {
      auto c = cell->use();
      if (!c) return;
      c->session_.stopOnRejectedAuth(errors::withCauses(
          ErrHandshakeRejected.message() + ": " + transport::ErrTokenRejected.message(),
          {ErrHandshakeRejected, transport::ErrTokenRejected}));
    });
  }

  if (session_.preConnected() && options_.Reconnect) {
    safeGo("watchTransport", [this] { session_.watchTransport(options_.Addr); });
  }
}

}  // namespace kandro::client
