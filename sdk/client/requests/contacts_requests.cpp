// The contacts requests (frame type 41): contact upload, deletion and sync,
// the block list and the presence privacy setting. They share the profile
// requests' counter (prefix "c") and ordered answer queue; every answer goes
// to the one contacts callback, whatever its op.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/requests/profile_limits.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace log = kandro::logger;

RequestOutcome Requests::sendContactsRequest(frame::ContactsRequest req) {
  req.ReqID = nextRequestId("c");
  auto json = frame::encodeJson(req);
  if (!json.ok()) return {req.ReqID, json.error()};
  return {req.ReqID, sendProfileFrame(frame::FrameContacts, std::move(*json))};
}

RequestOutcome Requests::UpsertContacts(const std::vector<frame::ContactRecord>& records) {
  if (records.empty() || records.size() > kContactsUpsertMax) return {"", ErrContactsUpsertSize};
  frame::ContactsRequest r;
  r.Op = "upsert";
  r.Contacts = records;
  return sendContactsRequest(std::move(r));
}

RequestOutcome Requests::DeleteContacts(const std::vector<std::string>& ids, int64_t updatedAt) {
  std::vector<frame::ContactRecord> records;
  records.reserve(ids.size());
  for (const auto& id : ids) {
    frame::ContactRecord c;
    c.KandroID = id;
    c.UpdatedAt = updatedAt;
    c.Deleted = true;
    records.push_back(std::move(c));
  }
  return UpsertContacts(records);
}

RequestOutcome Requests::SyncContacts(std::optional<frame::SyncCursor> cursor) {
  frame::ContactsRequest r;
  r.Op = "sync";
  r.Cursor = cursor;
  return sendContactsRequest(std::move(r));
}

RequestOutcome Requests::BlockUser(const std::string& user, bool blocked) {
  if (!server_.blockList()) return {"", ErrNoBlockList};
  frame::ContactsRequest r;
  r.Op = "block";
  r.Block = frame::ContactBlock{user, blocked};
  return sendContactsRequest(std::move(r));
}

RequestOutcome Requests::SetHideActivity(bool hide) {
  return presencePrivacy(frame::ContactsPrivacy{hide});
}

RequestOutcome Requests::GetPresencePrivacy() { return presencePrivacy(std::nullopt); }

RequestOutcome Requests::presencePrivacy(std::optional<frame::ContactsPrivacy> privacy) {
  if (!server_.blockList()) return {"", ErrNoBlockList};
  frame::ContactsRequest r;
  r.Op = "privacy";
  r.Privacy = privacy;
  return sendContactsRequest(std::move(r));
}

void Requests::OnContactsResponse(std::function<void(const frame::ContactsResponse&)> h) {
  hooks_.onContactsResponse.set(std::move(h));
}

void Requests::handleContactsFrame(const frame::Frame& f) {
  auto decoded = frame::decodeJson<frame::ContactsResponse>(f.Payload.text());
  if (!decoded.ok()) {
    if (logger_) logger_->warn("malformed contacts frame", {log::err(decoded.error())});
    return;
  }
  auto h = hooks_.onContactsResponse.get();
  if (!h) return;
  enqueueAnswer("onContactsResponse", [h, rec = std::move(*decoded)] { h(rec); });
}

}  // namespace kandro::client
