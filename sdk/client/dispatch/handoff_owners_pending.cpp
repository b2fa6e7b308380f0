// Owners of handed-on frames that this client does not have yet: their frames
// are dropped here. Each definition leaves this file when its owner arrives.
#include "sdk/client/client.h"

namespace kandro::client {

void Client::handleGroupOpReply(const frame::Frame&) {}
void Client::handleGroupMessage(const frame::Frame&) {}
void Client::handleGroupTyping(const frame::Frame&) {}

}  // namespace kandro::client
