// Dispatch: the way of every frame the transport reads. The session's gate
// decides whether a frame may reach the client yet; the system dispatch then
// captures the resync cursors, reads the server's HELLO, drops the echo of an
// own message and repeated messages, and hands the frame to the owner of its
// type (the table every part registers with while the client is made). Once
// the app added a message listener, direct messages also pass the key
// manager (which may open or hold them) and every message reaches the
// listeners, parsed once. Received audio and video frames wait on their own
// bounded queue for the received-media loop.
//
// Thread safety: handleIncoming and offerReceivedMedia run on the
// transport's reading tasks; the owners and the listeners run on the calling
// task, one after another. AddOnMessage and deliverOpened may be called from
// any thread. The frame type table is filled before the transport starts and
// read-only afterwards; the listener list and the media queue have their own
// locks. Dispatch lives as long as the client that owns it; the client
// closes the media queue and joins the loop before it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/bounded_queue.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/dispatch/message_listeners.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/dispatch/resync.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/session/connection_gate.h"
#include "sdk/client/session/server_hello.h"

namespace kandro::client {

// What the dispatch uses of the rest of the client.
struct DispatchEnv {
  // onMediaFrame.
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  // Whether a frame may reach the client yet.
  const ConnectionGate& gate;
  // Takes the server's HELLO.
  ServerHello& server;
  Resync& resync;
  ReceiveDedup& dedup;
  // The own id (empty before the first ROUTE for the default user).
  std::function<std::string()> selfID;
  // True, once, when `id` is a message this device sent.
  std::function<bool(const std::string& id)> ownEcho;
  // The key manager, if one is installed.
  std::function<std::shared_ptr<KeyManager>()> keys;
  // The first HELLO of the client arrived: what waited for the server's
  // capabilities can be decided now.
  std::function<void()> firstHello;
  // Reports a fault in a listener under its handler's name.
  std::function<void(std::string_view handler, std::string_view what)> fault;
};

class Dispatch {
 public:
  // Audio and video frames waiting for the received-media loop.
  static constexpr size_t kRecvMediaQueue = 256;

  explicit Dispatch(DispatchEnv env);
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  // The owner of each incoming frame type; filled while the client is made.
  FrameRoutes& routes() { return routes_; }

  // The transport's frame hook: the dispatch of one incoming frame.
  void handleIncoming(frame::FramePtr f);
  // The system dispatch: true only for a repeated or self-echoed message.
  bool handleSystemFrames(const frame::Frame& f);
  // Delivery of one incoming frame once a message listener exists: the
  // system dispatch, then decryption of direct messages, then every listener.
  void deliverFrame(frame::Frame& f);
  // An opened message to the message listeners, as a persistent type-3 frame
  // that does not pass the key manager again.
  void deliverOpened(std::vector<uint8_t> payload);
  // The first listener switches incoming frames from the system dispatch
  // alone to deliverFrame.
  void AddOnMessage(std::function<void(const ParsedMessage&)> handler,
                    std::vector<ParseOption> opts = {});

  // The transport's media hook: a full (or closed) queue drops the frame.
  void offerReceivedMedia(frame::FramePtr f);
  // Hands received media to the app until closeReceivedMedia.
  void runReceivedMedia();
  void closeReceivedMedia() { recvMediaCh_.close(); }

 private:
  // The one parse of an incoming message; nullopt for other frame types.
  std::optional<ParsedMessage> parseIncoming(const frame::Frame& f);
  // The system dispatch of a frame whose message (types 3 and 21) is parsed
  // already; `msg` is null for every other frame.
  bool dispatchSystem(const frame::Frame& f, const ParsedMessage* msg);
  bool checkIncomingMessage(const ParsedMessage& msg);

  DispatchEnv env_;
  std::shared_ptr<logger::Logger> logger_;
  FrameRoutes routes_;
  MessageListeners messageListeners_;
  concurrency::BoundedQueue<frame::FramePtr> recvMediaCh_{kRecvMediaQueue};
};

}  // namespace kandro::client
