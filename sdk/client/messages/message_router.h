// MessageRouter: the chat messages this device sends, from the app's call to
// the message delivery. It makes each message's header (a new id unless the
// app chose one, the own id, the retransmit mark for an id used before, the
// memory of the ids sent so that the service's echo is dropped), then routes
// it: a group message is sealed for the group (or held for its keys), a
// direct message is sealed end to end when a key manager exists (or held for
// the peer's keys), key control messages and every message without a key
// manager go as they are. Room messages go straight to a send queue. Reports
// to the moderation account are sealed or refused, never sent in the clear.
//
// Thread safety: every public operation may be called from any thread. One
// mutex serialises the sealing paths (a sealed send, a group send and the
// flush of held sends), so messages to one peer leave in the order they were
// sealed; it is never held while an app hook runs on a task, and no other
// part's lock is taken under it except the key manager's and the outbox's.
// MessageRouter lives as long as the client that owns it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/sendpath/message_delivery.h"
#include "sdk/client/sendpath/sent_message_ids.h"
#include "sdk/client/session/server_hello.h"

namespace kandro::client {

// The result of a message send: the chosen id, also when sending failed
// (empty only when the body could not be encoded or the send was refused
// before an id was chosen).
struct SendOutcome {
  std::string id;
  Status status;
};

// What the router uses of the rest of the client.
struct MessageRouterEnv {
  // onE2EESent and onE2EESendFailed.
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  // What the server's HELLO announced (end-to-end support, the moderation
  // account).
  const ServerHello& server;
  // The outbox and its retries.
  MessageDelivery& delivery;
  // The own id (empty before the first ROUTE for the default user).
  std::function<std::string()> selfID;
  // The error every send gets after Connect's handshake failed; success
  // otherwise.
  std::function<Error()> refusal;
  // The key manager, if one is installed.
  std::function<std::shared_ptr<KeyManager>()> keys;
  // Whether messages to a target are sealed end to end; waits a while for a
  // peer's keys to be known.
  std::function<Result<bool>(const std::string& target)> sealsFor;
  // Queues one frame by its priority (room messages).
  std::function<Status(frame::FramePtr)> send;
  // Runs an app hook on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
};

class MessageRouter {
 public:
  explicit MessageRouter(MessageRouterEnv env);
  MessageRouter(const MessageRouter&) = delete;
  MessageRouter& operator=(const MessageRouter&) = delete;

  // The app's senders.
  Status SendTextMessage(const std::string& peer, const std::string& text);
  Result<std::string> SendTextMessageWithID(const std::string& peer, const std::string& id,
                                            const std::string& text);
  Result<std::string> SendFormattedMessage(const std::string& peer, const std::string& id,
                                           const std::string& text,
                                           const std::vector<frame::TextEntity>& entities);
  Result<std::string> SendMessageEdit(const std::string& peer, const std::string& editedID,
                                      const std::string& text);
  Result<std::string> SendFormattedEdit(const std::string& peer, const std::string& editedID,
                                        const std::string& text,
                                        const std::vector<frame::TextEntity>& entities);
  Result<std::string> SendReaction(const std::string& peer, const std::string& messageID,
                                   const std::string& emoji, bool remove, bool peerMessage);
  // A receipt ("delivered", "read" or "played") as a message of kind
  // "receipt"; its status rides in the clear only when the message is sealed.
  Result<std::string> SendReceipt(const std::string& target, const std::string& messageID,
                                  const std::string& status);
  Status SendToRoom(const std::string& roomID, const std::string& text);
  // Checks a report and sends it sealed to the server's moderation account;
  // the id is the carrying message's (empty when refused before sending).
  SendOutcome SendReport(const frame::MessageReport& report);

  // The router itself: a message of `kind` ("" for text) to `target`.
  SendOutcome sendMessage(const std::string& target, const std::string& id, const std::string& kind,
                          std::span<const uint8_t> body);
  SendOutcome sendMessageOpts(const std::string& target, const std::string& id,
                              const std::string& kind, const std::string& receiptStatus,
                              std::span<const uint8_t> body,
                              const std::vector<frame::TextEntity>& entities);
  // A media message whose body carries a sealed file's key: sealed to the
  // peer's devices or the group, never sent in the clear.
  SendOutcome sendSealedMedia(const std::string& target, const std::string& id,
                              const std::string& mediaType, const std::string& body);
  // A message that never passes the key manager (the key manager's own
  // control messages).
  SendOutcome sendPlain(const std::string& target, const std::string& kind,
                        std::span<const uint8_t> body);
  // Sends the direct messages the key manager held, in their order; a send
  // that fails reaches the app through onE2EESendFailed.
  void flushHeld();
  // Seals and queues a group's held sends in order once its new epoch is
  // there; one that fails is logged and dropped.
  void flushGroupSends(const std::string& group);

  frame::MessageHeader newMessageHeader(const std::string& target, const std::string& id,
                                        const std::string& kind);
  // The ids this device sent, so that their echo is recognised.
  SentMessageIDs& sentIDs() { return sentIDs_; }

 private:
  // Hands a ready message to the delivery; refused after a failed Connect
  // and for a sealed file's message left unsealed.
  Status queueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // Seals a direct message (or lets the key manager hold it) and queues it.
  // Called with sendMu_ held.
  Status sendDirect(KeyManager& keys, frame::MessageHeader header, std::span<const uint8_t> body);

  MessageRouterEnv env_;
  SentMessageIDs sentIDs_;
  std::mutex sendMu_;  // serialises the sealing paths
};

}  // namespace kandro::client
