// KeysRequests: the key part's keys frame requests (type 42): fetching one
// user's or many users' records, publishing the own record, the device link
// messages, and any request built elsewhere. Each gets the next "k" id of the
// client's request counter; the key manager sends its own requests through
// the same two calls (newKeysRequestId, sendKeysRequestAs).
//
// Thread safety: every member may be called from any thread; the part keeps
// no state of its own beyond the client's counter and send queue it uses.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/core/request_outcome.h"

namespace kandro::client {

class KeysRequests {
 public:
  // `nextRequestId`: the next id of the client's request counter with this
  // prefix; `send`: queues a frame by its priority on the main connection.
  KeysRequests(std::function<std::string(std::string_view prefix)> nextRequestId,
               std::function<Status(frame::FramePtr)> send);

  RequestOutcome GetKeys(const std::string& user);
  RequestOutcome GetKeysBatch(const std::map<std::string, frame::KeyVersion>& have);
  RequestOutcome PutKeys(const e2ee::Record& record, const std::string& password);
  RequestOutcome sendKeysLink(std::string linkJson);
  // Gives `req` a new id and sends it; an encoding or size failure answers
  // no id.
  RequestOutcome sendKeysRequest(frame::KeysRequest req);
  std::string newKeysRequestId();
  // Sends `req` with the id it has.
  Status sendKeysRequestAs(const frame::KeysRequest& req);

 private:
  const std::function<std::string(std::string_view prefix)> nextRequestId_;
  const std::function<Status(frame::FramePtr)> send_;
};

}  // namespace kandro::client
