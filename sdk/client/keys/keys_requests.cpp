// The keys frame requests of the key part.
#include "sdk/client/keys/keys_requests.h"

#include "pkg/frame/frame_types.h"
#include "sdk/client/keys/keys_frame.h"

namespace kandro::client {

KeysRequests::KeysRequests(std::function<std::string(std::string_view prefix)> nextRequestId,
                           std::function<Status(frame::FramePtr)> send)
    : nextRequestId_(std::move(nextRequestId)), send_(std::move(send)) {}

std::string KeysRequests::newKeysRequestId() { return nextRequestId_("k"); }

Status KeysRequests::sendKeysRequestAs(const frame::KeysRequest& req) {
  auto json = encodeKeysRequest(req);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameKeys;
  f->Flags = 0;
  f->Ext = 0;
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(*json);
  return send_(std::move(f));
}

RequestOutcome KeysRequests::sendKeysRequest(frame::KeysRequest req) {
  req.ReqID = newKeysRequestId();
  Status s = sendKeysRequestAs(req);
  // An encoding or size failure sends nothing and answers no id.
  if (!s.ok() &&
      (errors::is(s, ErrKeysRequestTooLarge) || errors::is(s, frame::ErrInvalidRawJson))) {
    return {"", s};
  }
  return {req.ReqID, s};
}

RequestOutcome KeysRequests::GetKeys(const std::string& user) {
  return sendKeysRequest(getKeysRequest(user));
}

RequestOutcome KeysRequests::GetKeysBatch(const std::map<std::string, frame::KeyVersion>& have) {
  auto req = getKeysBatchRequest(have);
  if (!req.ok()) return {"", req.error()};
  return sendKeysRequest(std::move(*req));
}

RequestOutcome KeysRequests::PutKeys(const e2ee::Record& record, const std::string& password) {
  return sendKeysRequest(putKeysRequest(record, password));
}

RequestOutcome KeysRequests::sendKeysLink(std::string linkJson) {
  frame::KeysRequest req;
  req.Op = "link";
  req.Link.text = std::move(linkJson);
  return sendKeysRequest(std::move(req));
}

}  // namespace kandro::client
