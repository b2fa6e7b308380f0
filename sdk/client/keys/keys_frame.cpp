#include "sdk/client/keys/keys_frame.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_text.h"
#include "pkg/frame/json_record.h"

namespace kandro::client {

Result<std::string> encodeKeysRequest(const frame::KeysRequest& req) {
  auto json = frame::encodeJson(req);
  if (!json.ok()) return json.error();
  const bool backup = req.Op == "backup_put" || req.Op == "codeword_set";
  if (json->size() > (backup ? kKeysBackupRequestMaxBytes : kKeysRequestMaxBytes)) {
    return ErrKeysRequestTooLarge;
  }
  return json;
}

frame::KeysRequest getKeysRequest(const std::string& user) {
  frame::KeysRequest r;
  r.Op = "get";
  r.Username = user;
  return r;
}

Result<frame::KeysRequest> getKeysBatchRequest(
    const std::map<std::string, frame::KeyVersion>& have) {
  if (have.empty() || have.size() > kKeysBatchMax) return ErrKeysBatchSize;
  frame::KeysRequest r;
  r.Op = "get_batch";
  r.Have = have;
  return r;
}

frame::KeysRequest putKeysRequest(const e2ee::Record& record, const std::string& password) {
  frame::KeysRequest r;
  r.Op = "put";
  r.Record.text = e2ee::toJsonText(record);
  r.Password = password;
  return r;
}

}  // namespace kandro::client
