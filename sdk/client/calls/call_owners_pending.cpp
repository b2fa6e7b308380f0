// Call operations that the calls work fills in: the call part calls them at
// the right moments and today they do nothing. Each definition leaves this
// file when its operation arrives.
#include "sdk/client/calls/calls.h"

namespace kandro::client {

void Calls::handleKeyframeRequest(const frame::Frame&) {}
void Calls::handleMediaFeedback(const frame::Frame&) {}

}  // namespace kandro::client
