// The service's "result" answer to a keys request, as tests and benchmarks
// hand it to a key manager, and a sender that keeps the request to answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/frame/records_account.h"
#include "sdk/client/keys/keys_frame.h"

namespace kandro::client::keystest {

inline frame::KeysResponse answer(const std::string& reqID, std::vector<std::string> records = {},
                                  std::vector<std::string> gone = {}) {
  frame::KeysResponse r;
  r.Op = "result";
  r.ReqID = reqID;
  for (auto& t : records) r.Records.push_back(frame::RawJson{std::move(t)});
  r.Gone = std::move(gone);
  return r;
}

// Takes every keys request and keeps the last one, so that the caller can
// answer it by its id.
class LastRequest final : public KeysSender {
 public:
  std::string newKeysRequestId() override { return "k" + std::to_string(++seq_); }
  Status sendKeysRequestAs(const frame::KeysRequest& req) override {
    last = req;
    return okStatus();
  }
  frame::KeysRequest last;

 private:
  uint64_t seq_ = 0;
};

}  // namespace kandro::client::keystest
