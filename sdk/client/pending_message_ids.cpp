// The client's side of the outbox: the messages still waiting for the
// service (sendpath/message_delivery.h keeps them) and those the key manager
// holds.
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
  if (auto keys = keys_.deviceKeys()) {
    for (auto& id : keys->directSends().waitingIDs()) ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace kandro::client
