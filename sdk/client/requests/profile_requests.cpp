// The profile requests (frame type 40): profiles, avatars and profile media.
// Requests are fire-and-forget: each returns its id at once, and the answer
// reaches the callback chosen in profile_answers.cpp, where the app matches
// it by that id.
#include "pkg/frame/frame_types.h"
#include "sdk/client/requests/profile_limits.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace {

frame::ProfileRequest request(std::string op) {
  frame::ProfileRequest r;
  r.Op = std::move(op);
  return r;
}

frame::Bytes bytesOf(std::span<const uint8_t> b) { return frame::Bytes(b.begin(), b.end()); }

}  // namespace

Status Requests::sendProfileFrame(frame::FrameType type, std::string json) {
  if (json.size() > frame::ProfileFrameMaxBytes) return ErrProfileRequestTooLarge;
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = 0;  // normal priority
  f->Ext = 0;
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(json);
  return env_.send(std::move(f));
}

RequestOutcome Requests::sendProfileRequest(std::string_view prefix, frame::ProfileRequest req) {
  req.ReqID = nextRequestId(prefix);
  auto json = frame::encodeJson(req);
  if (!json.ok()) return {req.ReqID, json.error()};
  return {req.ReqID, sendProfileFrame(frame::FrameProfile, std::move(*json))};
}

RequestOutcome Requests::GetProfile(const std::string& username, uint64_t rev) {
  auto r = request("get");
  r.Username = username;
  r.Rev = rev;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::GetProfiles(const std::map<std::string, uint64_t>& revs) {
  if (revs.empty() || revs.size() > kProfileBatchMax) return {"", ErrProfileBatchSize};
  auto r = request("get_batch");
  r.Revs = revs;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::SetProfile(const frame::ProfileData& profile) {
  auto r = request("set");
  r.Profile = profile;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::PutAvatarOnColor(std::span<const uint8_t> avatar, const std::string& color,
                                          std::optional<bool> isPublic) {
  if (avatar.empty() || avatar.size() > kAvatarMaxBytes) return {"", ErrAvatarSize};
  auto r = request("avatar_put");
  r.Avatar = bytesOf(avatar);
  r.AvatarPublic = isPublic;
  // A server that does not know avatar colours gets the picture alone.
  if (server_.avatarColor()) r.AvatarColor = color;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::PutAvatar(std::span<const uint8_t> avatar, std::optional<bool> isPublic) {
  return PutAvatarOnColor(avatar, "", isPublic);
}

RequestOutcome Requests::DeleteAvatar() {
  return sendProfileRequest("p", request("avatar_delete"));
}

RequestOutcome Requests::GetAvatar(const std::string& username, uint64_t rev) {
  auto r = request("avatar_get");
  r.Username = username;
  r.Rev = rev;
  return sendProfileRequest("a", std::move(r));
}

RequestOutcome Requests::PutProfileMedia(std::span<const uint8_t> media) {
  if (!server_.profileMedia()) return {"", ErrNoProfileMedia};
  if (media.empty() || media.size() > kProfileMediaMaxBytes) return {"", ErrProfileMediaSize};
  auto r = request("media_put");
  r.Media = bytesOf(media);
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::DeleteProfileMedia(const std::string& mediaID) {
  if (!server_.profileMedia()) return {"", ErrNoProfileMedia};
  auto r = request("media_delete");
  r.MediaID = mediaID;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::OrderProfileMedia(const std::vector<std::string>& mediaIDs) {
  if (!server_.profileMedia()) return {"", ErrNoProfileMedia};
  auto r = request("media_order");
  r.MediaIDs = mediaIDs;
  return sendProfileRequest("p", std::move(r));
}

RequestOutcome Requests::GetProfileMedia(const std::string& username, const std::string& mediaID) {
  if (!server_.profileMedia()) return {"", ErrNoProfileMedia};
  auto r = request("media_get");
  r.Username = username;
  r.MediaID = mediaID;
  return sendProfileRequest("m", std::move(r));
}

RequestOutcome Requests::GetProfileMediaThumbs(const std::string& username,
                                               const std::vector<std::string>& mediaIDs) {
  if (!server_.profileMedia()) return {"", ErrNoProfileMedia};
  auto r = request("media_thumbs");
  r.Username = username;
  r.MediaIDs = mediaIDs;
  return sendProfileRequest("m", std::move(r));
}

}  // namespace kandro::client
