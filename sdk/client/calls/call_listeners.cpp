// The app's call listener setters on the client front; the call part reads
// the hooks when it hands a call event on.
#include "sdk/client/client.h"

namespace kandro::client {

void Client::OnCallInvite(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallInvite.set(std::move(h));
}
void Client::OnCallInviteAck(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallInviteAck.set(std::move(h));
}
void Client::OnCallAnswered(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallAnswered.set(std::move(h));
}
void Client::OnCallRedirect(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallRedirect.set(std::move(h));
}
void Client::OnCallCancelled(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallCancelled.set(std::move(h));
}
void Client::OnCallEnded(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallEnded.set(std::move(h));
}
void Client::OnCallTimeout(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallTimeout.set(std::move(h));
}
void Client::OnCallStatus(std::function<void(const std::string&, const std::string&)> h) {
  hooks_.onCallStatus.set(std::move(h));
}

}  // namespace kandro::client
