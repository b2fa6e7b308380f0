// The client's side of the outbox: the messages still waiting for the
// service, and the resend of a new session epoch (sendpath/message_delivery.h
// keeps them).
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

std::vector<std::string> Client::PendingMessageIDs() {
  std::vector<std::string> ids = delivery_.pendingIDs();
  // Direct messages the key manager holds until they can be sealed.
  if (auto keys = deviceKeys()) {
    for (auto& id : keys->waitingIDs()) ids.push_back(std::move(id));
  }
  return ids;
}

bool Client::InterruptTransport() {
  auto* i = transport::capability<transport::Interrupter>(transport_.get());
  if (!i) return false;
  i->Interrupt();
  return true;
}

concurrency::Signal Client::sessionEpoch() { return epoch_.current(); }

void Client::advanceSessionEpoch() {
  epoch_.advance();
  delivery_.flushOutbox();
}

}  // namespace kandro::client
