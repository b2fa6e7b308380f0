// The seam between the client core and end-to-end encryption. The client
// holds at most one key manager; while none is installed (the default), every
// direct message is sent and delivered in the clear and no path pretends to
// seal anything.
//
// Thread safety: implementations must accept calls from any thread; the client
// serialises the sealing calls under its encrypted-send lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

class Client;

// Sealing failures that the app hears about through onE2EESendFailed; a key
// manager returns these (or errors wrapping them) from e2eeSeal.
KANDRO_SENTINEL inline const Error ErrPeerKeysGone =
    errors::sentinel("e2ee: the peer's keys are gone, nothing is sent");
KANDRO_SENTINEL inline const Error ErrNoAccountKey =
    errors::sentinel("e2ee: this device does not hold the account key");
KANDRO_SENTINEL inline const Error ErrTooManyHeldForKeys =
    errors::sentinel("e2ee: too many messages wait for keys");
// A held message given up because the peer's keys did not come in time.
KANDRO_SENTINEL inline const Error ErrUndecided =
    errors::sentinel("e2ee: the peer's keys are not known yet, nothing is sent");
// The server stopped announcing encryption while this device holds the peer's
// keys: nothing goes out in the clear to a peer once seen with keys.
KANDRO_SENTINEL inline const Error ErrServerWithoutE2EE =
    errors::sentinel("e2ee: the server does not offer encryption, nothing is sent");

class KeyManager {
 public:
  virtual ~KeyManager() = default;

  // Runs after every ROUTE (on a background task).
  virtual void start() = 0;
  // Ends the manager's timers for good (client close, or a manager that
  // replaces this one); later timers and retries do nothing.
  virtual void stop() {}
  // One decoded keys answer (frame 42), in arrival order on the client's
  // ordered answer queue.
  virtual void handle(const frame::KeysResponse&) {}

  struct Sealed {
    std::vector<uint8_t> body;
    bool held = false;  // waits for the peer's keys; the manager sends it later
  };
  // Seals a direct message for the peer's devices, updating the header (its
  // `e2e`); an unsealed body leaves `e2e` empty.
  virtual Result<Sealed> e2eeSeal(frame::MessageHeader& header, std::span<const uint8_t> body) = 0;

  // Group path: true when the message must wait for the group's keys (the
  // manager keeps it); otherwise sealGroupMessage seals it.
  virtual Result<bool> holdGroupSend(const frame::MessageHeader& header,
                                     std::span<const uint8_t> body) = 0;
  virtual Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader& header,
                                                        std::span<const uint8_t> body) = 0;

  // An incoming type-3 frame before the listeners: true when consumed (held
  // or key control); may replace the payload with the opened one (a new
  // payload, never the old bytes edited in place: the client parses the
  // message again only when the payload changed).
  virtual bool e2eeIncoming(frame::Frame& f) = 0;
};

}  // namespace kandro::client
