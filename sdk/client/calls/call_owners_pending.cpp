// Call operations that belong to the calls part, which this client does not
// have yet: the dispatch calls them at the right moments and they do nothing.
// Each definition leaves this file when the calls part arrives.
#include "sdk/client/client.h"

namespace kandro::client {

void Client::noteCallInvite(std::string_view) {}
void Client::lateInviteCrypto(const std::string&) {}
void Client::clearMediaTransportForCall(const std::string&) {}
void Client::forgetCall(const std::string&, uint32_t) {}
void Client::forgetCallRoom(const std::string&) {}
void Client::handleCallRedirect(const frame::Frame&) {}
void Client::handleKeyframeRequest(const frame::Frame&) {}
void Client::handleMediaFeedback(const frame::Frame&) {}

}  // namespace kandro::client
