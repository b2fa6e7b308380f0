// Incoming profile frames (type 40): each answer is decoded on the reading
// task and handed, through the ordered answer queue shared with the contacts
// and key directory answers, to one of the three profile callbacks.
//
// The client keeps no copy of the user's own profile or avatar and no table
// of pending requests: every answer, also one without a request id (an
// unsolicited update from the service), is passed on unchanged with the id it
// carried, so an answer that no request asked for can never be taken for the
// answer to the user's own "set" or "avatar_put" and replace the user's data.
#include "internal/logger/logger.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

bool startsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

}  // namespace

void Requests::handleProfileFrame(const frame::Frame& f) {
  auto decoded = frame::decodeJson<frame::ProfileResponse>(f.Payload.text());
  if (!decoded.ok()) {
    if (logger_) logger_->warn("malformed profile frame", {log::err(decoded.error())});
    return;
  }
  const std::string& op = decoded->Op;
  const std::string& id = decoded->ReqID;
  // The request id's prefix tells which request an error answers; an error
  // without one goes to the profile callback.
  const HookSlot<void(const frame::ProfileResponse&)>* slot = &hooks_.onProfileResponse;
  if (op == "avatar" || (op == "error" && startsWith(id, 'a'))) {
    slot = &hooks_.onAvatarResponse;
  } else if (op == "media" || op == "media_thumbs" || (op == "error" && startsWith(id, 'm'))) {
    slot = &hooks_.onProfileMediaResponse;
  }
  auto h = slot->get();
  if (!h) return;  // no fallback to another callback
  enqueueAnswer("onProfileResponse", [h, rec = std::move(*decoded)] { h(rec); });
}

void Requests::OnProfileResponse(std::function<void(const frame::ProfileResponse&)> h) {
  hooks_.onProfileResponse.set(std::move(h));
}
void Requests::OnAvatarResponse(std::function<void(const frame::ProfileResponse&)> h) {
  hooks_.onAvatarResponse.set(std::move(h));
}
void Requests::OnProfileMediaResponse(std::function<void(const frame::ProfileResponse&)> h) {
  hooks_.onProfileMediaResponse.set(std::move(h));
}

}  // namespace kandro::client
