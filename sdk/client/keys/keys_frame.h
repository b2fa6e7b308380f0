// The keys frame (type 42) as the key manager and the client build it: the
// request records of "get", "get_batch" and "put", the size limits of an
// encoded request, and the sending interface the key manager talks through.
//
// Thread safety: the functions are pure; a KeysSender must accept calls from
// any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "internal/errors/result.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/frame/records_account.h"

namespace kandro::client {

inline constexpr size_t kKeysRequestMaxBytes = 131072;
inline constexpr size_t kKeysBackupRequestMaxBytes = 790528;  // "backup_put", "codeword_set"
inline constexpr size_t kKeysBatchMax = 200;

KANDRO_SENTINEL inline const Error ErrKeysRequestTooLarge =
    errors::sentinel("keys request larger than its frame limit");
KANDRO_SENTINEL inline const Error ErrKeysBatchSize =
    errors::sentinel("a keys batch holds 1 to 200 accounts");

// The request as JSON text, refused when longer than its operation's limit.
Result<std::string> encodeKeysRequest(const frame::KeysRequest& req);

// op "get"; an empty user asks for the caller's own record.
frame::KeysRequest getKeysRequest(const std::string& user);
// op "get_batch"; 1 to 200 accounts, else ErrKeysBatchSize.
Result<frame::KeysRequest> getKeysBatchRequest(
    const std::map<std::string, frame::KeyVersion>& have);
// op "put" with the record as a JSON object; "password" only when not empty.
frame::KeysRequest putKeysRequest(const e2ee::Record& record, const std::string& password);

// How the key manager sends. The id is taken first and the request is put on
// record under it before the frame leaves, so that an answer can never arrive
// for a request the manager does not know yet.
class KeysSender {
 public:
  virtual ~KeysSender() = default;
  // "k" followed by the next value of the client's request counter.
  virtual std::string newKeysRequestId() = 0;
  // Sends `req` as it is (its req_id already set). The error of encoding, of
  // the size limit or of the send queue; a request that fails was not sent.
  virtual Status sendKeysRequestAs(const frame::KeysRequest& req) = 0;
};

}  // namespace kandro::client
