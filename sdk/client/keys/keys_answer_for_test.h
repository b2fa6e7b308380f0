// The service's "result" answer to a keys request, as tests and benchmarks
// hand it to a key manager.
#pragma once

#include <string>
#include <vector>

#include "pkg/frame/records_account.h"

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

}  // namespace kandro::client::keystest
